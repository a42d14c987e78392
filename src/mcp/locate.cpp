#include "mcp/locate.hpp"

#include "core/envelope.hpp"
#include "core/object_keys.hpp"
#include "core/resolve.hpp"
#include "unicode/unicode.hpp"

namespace zymc::mcp {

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
  answer["file"] = std::string(core::text_field(*found, "__file"));
  answer["line"] = core::signed_line(*found);
  answer["id"] = std::string(core::text_field(*found, "__id"));
  answer["kind"] = std::string(core::text_field(*found, "__kind"));
  answer["namespace"] = std::string(core::text_field(*found, "__namespace"));
  return core::success_envelope(std::move(answer));
}

}  // namespace zymc::mcp
