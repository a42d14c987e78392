// Readers of object keys shared by the listing operations.
#pragma once

#include <cstdint>
#include <string_view>

#include "json/json.hpp"
#include "refs/object_keys.hpp"
#include "unicode/unicode.hpp"

namespace zymc::ops {

// The value under `key` as a signed 64-bit integer, or `fallback` when it is absent, not
// an integer, or beyond the signed range.
using refs::signed_int_key;

// The object's namespace: its `__namespace` text with a "[[#...]]" wrapper removed; the
// empty text when missing.
std::string_view object_namespace(const Json& object);

// Equal length and equal bytes once the ASCII letters are folded to lower case.
using unicode::ascii_case_equal;

}  // namespace zymc::ops
