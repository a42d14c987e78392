// The smart view: per workspace, its objects arranged by their parent links, the roots in
// id order.
#include <string>
#include <variant>

#include "tree/builders.hpp"
#include "tree/hierarchy.hpp"
#include "tree/level_nesting.hpp"
#include "tree/tree_nodes.hpp"
#include "tree/tree_rows.hpp"

namespace zymc::tree {

namespace {

// smart_view_node reads these columns by position, so __parent must stay at index 6 and
// __namespace at 7. The id order also becomes the input order for build_hierarchy, which settles
// ties between siblings and which member of a cycle becomes a root.
constexpr std::string_view kObjectsOfWorkspaceSql =
    "SELECT __id, __kind, __label, __level, __file, __line, __parent, __namespace FROM objects "
    "WHERE __kind NOT IN ('__TextBlock', '__Document', '__Workspace') AND __workspace = ?1 "
    "ORDER BY __id";

// The entry that stands for a database without any workspace.
Json empty_database_entry() {
  Json entry = Json::object();
  entry["id"] = nullptr;
  entry["label"] = "empty-workspace-with-zymcignore";
  entry["file"] = "";
  entry["line"] = 1;
  entry["count"] = count_json(0);
  entry["objects"] = Json::array();
  return entry;
}

}  // namespace

Json build_tree_smart(db::IndexDb& db) {
  auto listing = query_workspace_rows(db);
  if (auto* failure = std::get_if<Json>(&listing)) return std::move(*failure);
  const auto& workspaces = std::get<std::vector<WorkspaceRow>>(listing);

  std::vector<Json> entries;
  if (workspaces.empty()) entries.push_back(empty_database_entry());
  for (const WorkspaceRow& workspace : workspaces) {
    const bool strip = workspace.file.empty();
    auto objects = db::run_query(db, kObjectsOfWorkspaceSql, {workspace.id});
    if (!objects) {
      // A failed query drops only this workspace's entry; the loop goes on with the next
      // workspace.
      log_line("Failed to query objects for " + workspace.id + ": " + objects.error());
      continue;
    }
    std::vector<Json> nodes;
    nodes.reserve(objects->rows.size());
    for (const auto& row : objects->rows) nodes.push_back(smart_view_node(row));
    std::vector<Json> roots = build_hierarchy(nodes);
    // Must come after build_hierarchy, which reads both keys to link the nodes.
    if (strip) {
      for (Json& root : roots) strip_keys_in_tree(root, {"parent", "namespace"});
    }
    // Changes only the order of the roots; the lists below them keep the order from
    // build_hierarchy, nodes with children first.
    sort_nodes_by_id(roots);

    Json entry = workspace_entry_head(workspace);
    // Counts rows, not roots: three objects in one chain give a count of 3 but a single root.
    entry["count"] = count_json(objects->rows.size());
    entry["objects"] = json_array(std::move(roots));
    entries.push_back(std::move(entry));
  }

  return tree_success("smart", std::move(entries));
}

}  // namespace zymc::tree
