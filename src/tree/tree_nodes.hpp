// Turning rows of the `objects` table into the JSON nodes of the trees.
#pragma once

#include <vector>

#include "json/json.hpp"
#include "tree/tree_rows.hpp"

namespace zymc::tree {

// The first keys of every workspace entry: "id", "label", "file", "line".
Json workspace_entry_head(const WorkspaceRow& workspace);

// Columns __id, __kind, __label, __level, __file, __line, __workspace, __namespace:
// a node of the file and namespace views ("label" falls back to the id; "workspace" and
// "namespace" only when non-empty text).
Json grouped_view_node(const std::vector<Json>& row);

// Columns __id, __kind, __label, __level, __file, __line, __parent, __workspace,
// __namespace: a node of the top-level kind groups, like `grouped_view_node` with
// "parent" ahead of "workspace" when it is non-empty text.
Json top_level_node(const std::vector<Json>& row);

// Columns __id, __kind, __label, __level, __file, __line, __parent, __namespace: a node of
// the smart view ("label" falls back to ""; "parent" and "namespace" always present, null
// unless non-empty text).
Json smart_view_node(const std::vector<Json>& row);

}  // namespace zymc::tree
