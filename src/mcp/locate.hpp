// Where an object is defined: the answer of the object location tool.
#pragma once

#include <span>
#include <string>

#include "json/json.hpp"

namespace zymc::mcp {

// The success envelope of {"file", "line", "id", "kind", "namespace"} of the object that
// `ref` names among `objects`, or an error envelope ("ref must not be empty", not found).
Json locate_object(std::span<const Json> objects, const std::string& ref);

}  // namespace zymc::mcp
