/*
 * Answers where an object is defined by turning a reference into a location envelope. The
 * reference is trimmed, resolved against an index built afresh from the given objects on every
 * call, and the fields of the match are copied into the answer.
 */
#include "mcp/locate.hpp"

#include "mcp/envelope.hpp"
#include "refs/object_keys.hpp"
#include "refs/resolve.hpp"
#include "syntax/system_keys.hpp"
#include "unicode/unicode.hpp"

namespace zymc::mcp {

Json locate_object(std::span<const Json> objects, const std::string& ref) {
  const std::string trimmed(unicode::trim(ref));
  // A lone '#' has no name behind it, so " # " gets the same error as blank input.
  if (trimmed.empty() || trimmed == "#") {
    return error_envelope(ops::ErrorCode::InvalidArgument, "ref must not be empty");
  }
  const refs::ResolverIndex index = refs::build_resolver_index(objects);
  const Json* found = refs::resolve_reference(index, trimmed, std::string_view());
  if (!found) {
    return error_envelope(ops::ErrorCode::NotFound, "no object matching '" + trimmed + "' found in workspace");
  }
  Json answer = Json::object();
  answer["file"] = std::string(refs::text_field(*found, keys::kFile));
  answer["line"] = refs::signed_line(*found);
  answer["id"] = std::string(refs::text_field(*found, keys::kId));
  answer["kind"] = std::string(refs::text_field(*found, keys::kKind));
  answer["namespace"] = std::string(refs::text_field(*found, keys::kNamespace));
  return success_envelope(std::move(answer));
}

}  // namespace zymc::mcp
