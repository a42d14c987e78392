// Nesting the objects of one file by heading level, and ordering node lists by id.
#pragma once

#include <span>
#include <vector>

#include "json/json.hpp"

namespace zymc::tree {

// Turns nodes given in line order into a forest by "level" (an integer, 1 when missing or
// unusable): each node becomes a child of the nearest preceding node of lower level. A node
// with nothing open above it is a top-level node when its level equals the first node's,
// and is otherwise left out together with everything nested under it. Every node of the
// result carries "children"; the lists are ordered by id at every depth. Values that are
// not objects cannot carry children and are left out, with whatever would nest under them.
std::vector<Json> nest_by_level(std::span<const Json> nodes);

// Stable sort by the "id" text ("" when absent or not text), compared byte by byte.
void sort_nodes_by_id(std::vector<Json>& nodes);

// Applies `sort_nodes_by_id` to the "children" list of `node` and of every node below it.
void sort_children_by_id(Json& node);

}  // namespace zymc::tree
