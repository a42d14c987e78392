// Reading the members of protocol parameters without trusting their shape.
#pragma once


#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "json/json.hpp"
#include "lsp/request_error.hpp"

namespace zymc::lsp {

// The member of an object, or null when `value` is no object or lacks it.
const Json* member(const Json& value, std::string_view key);

// The member as a text, or absent.
std::optional<std::string> text_member(const Json& value, std::string_view key);

// The member as a non-negative integer, or 0.
std::uint64_t unsigned_member(const Json& value, std::string_view key);

// params.textDocument.uri as a text, or absent.
std::optional<std::string> text_document_uri(const Json& params);

// The largest line or character of a protocol position (a protocol unsigned integer).
inline constexpr std::uint32_t kMaxPositionNumber = 2147483647;

// The document and the position of a request: params.textDocument.uri and
// params.position (0-based line and UTF-16 character).
struct Cursor {
  std::string uri;
  std::uint32_t line = 0;
  std::uint32_t character = 0;
};

// Absent without a text document URI. Throws InvalidParams when the position is missing
// or its line or character is not a whole number from 0 to kMaxPositionNumber.
std::optional<Cursor> cursor_of(const Json& params);

}  // namespace zymc::lsp
