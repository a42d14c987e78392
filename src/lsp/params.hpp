// Reading the members of protocol parameters without trusting their shape.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "json/json.hpp"

namespace zymc::lsp {

// The member of an object, or null when `value` is no object or lacks it.
const Json* member(const Json& value, std::string_view key);

// The member as a text, or absent.
std::optional<std::string> text_member(const Json& value, std::string_view key);

// The member as a non-negative integer, or 0.
std::uint64_t unsigned_member(const Json& value, std::string_view key);

// params.textDocument.uri as a text, or absent.
std::optional<std::string> text_document_uri(const Json& params);

// The document and the position of a request: params.textDocument.uri and
// params.position (0-based line and UTF-16 character; a missing number counts as 0, one
// beyond 32 bits as the largest).
struct Cursor {
  std::string uri;
  std::uint32_t line = 0;
  std::uint32_t character = 0;
};

// Absent without a text document URI.
std::optional<Cursor> cursor_of(const Json& params);

}  // namespace zymc::lsp
