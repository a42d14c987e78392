// The outline of one workspace file: its objects as a nested tree of symbols.
#pragma once

#include <string_view>
#include <vector>

#include "json/json.hpp"
#include "ops/index_context.hpp"

namespace zymc::ops {

// Stable sort by `__line` read as a signed 64-bit integer (0 when unusable).
void sort_objects_by_line(std::vector<const Json*>& objects);

// The symbols {id, kind, name, line, level, children} of forest nodes, children included.
std::vector<Json> build_outline_nodes(const std::vector<Json>& nodes);

Json outline_file(const IndexContext& ctx, std::string_view file);

}  // namespace zymc::ops
