/*
 * Reads an object's namespace as bare text, so wrapped and plain spellings give the same value.
 */
#include "ops/object_values.hpp"

#include "refs/object_keys.hpp"
#include "syntax/reference_text.hpp"
#include "syntax/system_keys.hpp"

namespace zymc::ops {

std::string_view object_namespace(const Json& object) {
  return syntax::unwrap_reference(refs::text_field(object, keys::kNamespace));
}

}  // namespace zymc::ops
