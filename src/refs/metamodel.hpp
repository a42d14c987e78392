// The vocabulary of a workspace: kinds with their counts and fields, and edge types.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "json/json.hpp"

namespace zymc::refs {

// The success envelope of {"kinds", "edge_types", "total_objects", "total_edges"} over
// the objects of `ns` (every object when absent), every list in byte order.
Json describe_metamodel(std::span<const Json> objects, std::optional<std::string_view> ns = std::nullopt);

}  // namespace zymc::refs
