/*
 * Reads integer and namespace fields of objects with defined fallbacks, and compares text without
 * regard to ASCII case.
 */
#include "core/ops/object_values.hpp"

#include <limits>

#include "core/object_keys.hpp"

namespace zymc::core::ops {

std::int64_t signed_int_key(const Json& object, std::string_view key, std::int64_t fallback) {
  const Json* v = find_key(object, key);
  if (v == nullptr) return fallback;
  // is_number_integer() also holds for unsigned values, which need the range check below so that
  // one above the signed maximum gives `fallback` instead of wrapping.
  if (v->is_number_integer() && !v->is_number_unsigned()) return v->get<std::int64_t>();
  if (v->is_number_unsigned()) {
    const auto u = v->get<std::uint64_t>();
    if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return static_cast<std::int64_t>(u);
  }
  return fallback;
}

std::string_view object_namespace(const Json& object) {
  return unwrap_reference_text(text_field(object, "__namespace"));
}

// Bytes outside A to Z are compared as they are, so accented letters must match exactly.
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

}  // namespace zymc::core::ops
