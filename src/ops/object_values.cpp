#include "ops/object_values.hpp"

#include "refs/object_keys.hpp"
#include "syntax/reference_text.hpp"
#include "syntax/system_keys.hpp"

namespace zymc::ops {

std::string_view object_namespace(const Json& object) {
  return syntax::unwrap_reference(refs::text_field(object, keys::kNamespace));
}

bool ascii_case_equal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    char y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace zymc::ops
