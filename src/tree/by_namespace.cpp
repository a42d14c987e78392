// The namespace view: per workspace, its object count, its objects outside namespaces
// grouped by kind, and its namespaces with their objects grouped by kind.
#include <algorithm>
#include <cstdint>
#include <string>
#include <variant>

#include "tree/builders.hpp"
#include "tree/by_namespace_toplevel.hpp"
#include "tree/namespace_level.hpp"
#include "tree/tree_nodes.hpp"
#include "tree/tree_rows.hpp"

namespace zymc::tree {

namespace {

// Covers every kind and all workspaces; the result goes to the log and not into the tree.
constexpr std::string_view kTotalCountSql = "SELECT COUNT(*) FROM objects";

// Leaves out text blocks and the structural kinds, so the count covers the same kinds of object as
// the top-level groups.
constexpr std::string_view kWorkspaceCountSql =
    "SELECT COUNT(*) FROM objects WHERE __workspace = ?1 AND __kind NOT IN ('__TextBlock', "
    "'__Document', '__Workspace', '__Namespace')";

// The first cell of the first row as an integer; 0 when there is none.
std::int64_t first_integer(const db::QueryResult& result) {
  if (result.rows.empty()) return 0;
  return integer_or(cell_at(result.rows.front(), 0), 0);
}

// The count when the count query fails: the objects outside namespaces plus the group
// counts of every namespace node.
std::uint64_t fallback_count(std::size_t top_level_objects, const std::vector<Json>& namespace_nodes) {
  // Three top-level objects and namespace groups counting 2 and 4 give 9. A node or group without
  // the expected shape adds nothing.
  std::uint64_t count = top_level_objects;
  for (const Json& node : namespace_nodes) {
    if (!node.is_object()) continue;
    auto groups = node.find("kindGroups");
    if (groups == node.end() || !groups->is_array()) continue;
    for (const Json& group : *groups) {
      if (!group.is_object()) continue;
      auto n = group.find("count");
      if (n == group.end()) continue;
      if (n->is_number_unsigned()) {
        count += n->get<std::uint64_t>();
      } else if (n->is_number_integer()) {
        count += static_cast<std::uint64_t>(n->get<std::int64_t>());
      }
    }
  }
  return count;
}

}  // namespace

// Builds the namespace nodes of each workspace first, because the top-level groups need the
// namespace ids to keep namespace contents out. A failed listing becomes the whole result, while
// later failures touch one workspace at a time.
Json build_tree_by_namespace(db::IndexDb& db) {
  auto listing = query_workspace_rows(db);
  if (auto* failure = std::get_if<Json>(&listing)) return std::move(*failure);

  if (auto total = db::run_query(db, kTotalCountSql); total && !total->rows.empty()) {
    log_line("[LSP Tree] Total objects in DB: " + std::to_string(first_integer(*total)));
  }

  std::vector<Json> entries;
  for (const WorkspaceRow& workspace : std::get<std::vector<WorkspaceRow>>(listing)) {
    log_line("[LSP Tree] Processing workspace: " + workspace.id);
    auto level = build_namespace_nodes(db, workspace.id);
    // Without its namespace level a workspace gets no entry at all; the others still appear.
    if (!level) continue;
    TopLevelGroups top = build_toplevel_kind_groups(db, workspace.id, level->namespace_ids);

    Json count;
    auto counted = db::run_query(db, kWorkspaceCountSql, {workspace.id});
    if (counted) {
      // Clamped before the cast, since a negative value would turn into a huge unsigned one. The
      // number comes from the database rows and does not depend on which objects the groups end up
      // showing.
      count = static_cast<std::uint64_t>(std::max<std::int64_t>(first_integer(*counted), 0));
    } else {
      log_line("ERROR: Failed to count objects for workspace " + workspace.id + ": " + counted.error());
      // Has to run before the nodes are moved into the entry below, as it reads their groups. The
      // top-level part counts every object read without a namespace, even one that no group shows.
      std::uint64_t fallback = fallback_count(top.object_count, level->namespace_nodes);
      log_line("WARNING: Using fallback count " + std::to_string(fallback) + " for workspace " + workspace.id +
               " (may be inaccurate)");
      count = fallback;
    }

    Json entry = workspace_entry_head(workspace);
    entry["count"] = std::move(count);
    entry["kindGroups"] = json_array(std::move(top.kind_groups));
    entry["namespaces"] = json_array(std::move(level->namespace_nodes));
    entries.push_back(std::move(entry));
  }

  return tree_success("namespace", std::move(entries));
}

}  // namespace zymc::tree
