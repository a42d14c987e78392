// A compact byte form of JSON values, for values that are set aside and read back later:
// far smaller than the values themselves, and read back exactly (integers keep their
// signedness, floats their bits, strings their bytes, objects their key order).
#pragma once

#include <string>
#include <string_view>

#include "json/json.hpp"

namespace zymc::json {

// Appends the packed form of `value` to `out`.
void pack(const Json& value, std::string& out);

// The value that `pack` wrote into `packed`. Only the output of `pack` is read.
Json unpack(std::string_view packed);

}  // namespace zymc::json
