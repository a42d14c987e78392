#include "lsp/params.hpp"

#include <algorithm>
#include <limits>

#include "refs/object_keys.hpp"

namespace zymc::lsp {

const Json* member(const Json& value, std::string_view key) { return refs::find_key(value, key); }

std::optional<std::string> text_member(const Json& value, std::string_view key) {
  const Json* m = member(value, key);
  if (m == nullptr || !m->is_string()) return std::nullopt;
  return m->get<std::string>();
}

std::uint64_t unsigned_member(const Json& value, std::string_view key) {
  std::uint64_t out = 0;
  return refs::read_unsigned(member(value, key), out) ? out : 0;
}

std::optional<std::string> text_document_uri(const Json& params) {
  const Json* document = member(params, "textDocument");
  return document != nullptr ? text_member(*document, "uri") : std::nullopt;
}

std::optional<Cursor> cursor_of(const Json& params) {
  auto uri = text_document_uri(params);
  if (!uri) return std::nullopt;
  const Json* position = member(params, "position");
  static const Json kNone = Json::object();
  const Json& p = position != nullptr ? *position : kNone;
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint32_t>::max();
  Cursor cursor;
  cursor.uri = std::move(*uri);
  cursor.line = static_cast<std::uint32_t>(std::min(unsigned_member(p, "line"), kMax));
  cursor.character = static_cast<std::uint32_t>(std::min(unsigned_member(p, "character"), kMax));
  return cursor;
}

}  // namespace zymc::lsp
