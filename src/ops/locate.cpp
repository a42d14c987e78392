/*
 * Resolves a reference text to the object it names and copies out where that object is defined.
 * The resolver index is built anew from the given objects on each call, so nothing is kept between
 * lookups.
 */
#include "ops/locate.hpp"

#include "refs/object_keys.hpp"
#include "refs/resolve.hpp"
#include "syntax/system_keys.hpp"
#include "unicode/unicode.hpp"

namespace zymc::ops {

Outcome<Location> locate_object(std::span<const Json> objects, const std::string& ref) {
  const std::string trimmed(unicode::trim(ref));
  // A lone "#" has no id after it, so it counts as empty.
  if (trimmed.empty() || trimmed == "#") {
    return Error{ErrorCode::InvalidArgument, "ref must not be empty"};
  }
  const refs::ResolverIndex index = refs::build_resolver_index(objects);
  const Json* found = refs::resolve_reference(index, trimmed, std::string_view());
  if (!found) {
    return Error{ErrorCode::NotFound, "no object matching '" + trimmed + "' found in workspace"};
  }
  return Location{std::string(refs::text_field(*found, keys::kFile)), refs::signed_line(*found),
                  std::string(refs::text_field(*found, keys::kId)), std::string(refs::text_field(*found, keys::kKind)),
                  std::string(refs::text_field(*found, keys::kNamespace))};
}

}  // namespace zymc::ops
