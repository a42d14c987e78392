#include "mcp/locate.hpp"

#include <cstdint>
#include <limits>

#include "core/envelope.hpp"
#include "core/resolve.hpp"
#include "unicode/unicode.hpp"

namespace zymc::mcp {
namespace {

std::string text_key(const Json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::int64_t line_key(const Json& object) {
  const auto it = object.find("__line");
  if (it == object.end()) return 0;
  if (it->is_number_integer() && !it->is_number_unsigned()) return it->get<std::int64_t>();
  if (it->is_number_unsigned()) {
    const auto u = it->get<std::uint64_t>();
    return u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) ? static_cast<std::int64_t>(u)
                                                                                      : 0;
  }
  return 0;
}

}  // namespace

Json locate_object(std::span<const Json> objects, const std::string& ref) {
  const std::string trimmed(unicode::trim(ref));
  if (trimmed.empty() || trimmed == "#") {
    return core::static_error_envelope(core::ErrorCode::InvalidArgument, "ref must not be empty");
  }
  const core::ResolverIndex index = core::build_resolver_index(objects);
  const Json* found = core::resolve_reference(index, trimmed, std::string_view());
  if (!found) {
    return core::error_envelope(core::ErrorCode::NotFound, "no object matching '" + trimmed + "' found in workspace");
  }
  Json answer = Json::object();
  answer["file"] = text_key(*found, "__file");
  answer["line"] = line_key(*found);
  answer["id"] = text_key(*found, "__id");
  answer["kind"] = text_key(*found, "__kind");
  answer["namespace"] = text_key(*found, "__namespace");
  return core::success_envelope(std::move(answer));
}

}  // namespace zymc::mcp
