// The workspace trees: the objects of an index database as JSON trees grouped by file, by
// namespace and kind, or by parent links ("smart"). Every builder only reads the database,
// writes progress and failure lines to standard error, and gives either
// {"success": true, "mode": ..., "workspaces": [...]} or, when the workspaces cannot be
// listed, {"success": false, "error": "Failed to query workspaces: ..."}.
#pragma once

#include <string_view>

#include "db/index_db.hpp"
#include "json/json.hpp"

namespace zymc::tree {

enum class TreeMode { File, Namespace, Smart };

// "file" and "smart" (exact bytes) select those views; every other word the namespace view.
TreeMode tree_mode_from_word(std::string_view word);

Json build_tree_by_file(db::IndexDb& db);
Json build_tree_by_namespace(db::IndexDb& db);
Json build_tree_smart(db::IndexDb& db);

// Runs the builder of `mode`.
Json build_tree(db::IndexDb& db, TreeMode mode);

}  // namespace zymc::tree
