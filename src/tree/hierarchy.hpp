// The parent/child hierarchy builder: turns a flat list of node objects that name their
// parents into a forest in which every node carries its children, siblings ordered the
// same way at every depth.
#pragma once

#include <initializer_list>
#include <span>
#include <string_view>
#include <vector>

#include "json/json.hpp"

namespace zymc::tree {

// Builds the forest of `nodes` (read, not changed). A node is an object with a text "id";
// its parent is named by "parent" when that is text (a "[[#id]]" wrapper is removed and
// white space trimmed), else by "namespace" when that is text. A parent of kind
// "__Workspace" takes no children, and a parent that names no node leaves the node a root.
// When several nodes share an id, the last one's content is shown. Every node of the result
// carries "children" (in place when the input had that key, else appended last).
// Nodes caught in a parent cycle are reached from no root; rather than losing them and
// everything under them, the cycle member first in input order is made a root.
std::vector<Json> build_hierarchy(std::span<const Json> nodes);

// Sorts siblings stably: values with a non-empty "children" list first, then ascending by
// the full Unicode lower case of "label" ("" when absent or not text), compared by bytes.
// Only `nodes` itself is sorted, not the lists inside it.
void sort_nodes_children_first(std::vector<Json>& nodes);

// Removes each of `keys`, in the order given, from `root` and every node below it (through
// "children" arrays); each removal moves the node's last key into the freed place.
void strip_keys_in_tree(Json& root, std::initializer_list<std::string_view> keys);

}  // namespace zymc::tree
