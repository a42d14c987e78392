#include "lsp/params.hpp"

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

}  // namespace zymc::lsp
