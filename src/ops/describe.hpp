// Object and field description: an object card for a reference, or a field card for a
// dot-path that ends in a field name.
#pragma once

#include <span>
#include <string_view>

#include "json/json.hpp"

namespace zymc::ops {

Json describe_object(std::span<const Json> objects, std::string_view ref);

// The field card of `field` on `object`, named as `object_part` by the caller.
Json describe_field(const Json& object, std::string_view object_part, std::string_view field);

}  // namespace zymc::ops
