// The file view: per workspace, one group per file holding that file's objects nested by
// heading level.
#include <string>
#include <variant>

#include "core/tree/builders.hpp"
#include "core/tree/level_nesting.hpp"
#include "core/tree/tree_nodes.hpp"
#include "core/tree/tree_rows.hpp"

namespace zymc::core::tree {

namespace {

// The kinds left out here are the ones kObjectsOfFileSql leaves out too, so a file that holds
// nothing but text blocks gets no group. The two lists must change together.
constexpr std::string_view kFilesOfWorkspaceSql =
    "SELECT DISTINCT __file FROM objects WHERE __kind NOT IN ('__TextBlock', '__Workspace', "
    "'__Document', '__Namespace') AND __workspace = ?1 ORDER BY __file";

// Columns stand in the same order as in the namespace view's query, since grouped_view_node reads
// the rows of both. The order by line matters because the rows go to nest_by_level unsorted
// otherwise.
constexpr std::string_view kObjectsOfFileSql =
    "SELECT __id, __kind, __label, __level, __file, __line, __workspace, __namespace FROM "
    "objects WHERE __kind NOT IN ('__TextBlock', '__Workspace', '__Document', '__Namespace') "
    "AND __file = ?1 AND __workspace = ?2 ORDER BY __line";

// The file name after the last "/"; only "/" separates.
std::string file_label(const std::string& path) {
  // "docs/a.md" gives "a.md", "a.md" stays whole, and a path ending in "/" gives an empty label.
  auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

Json build_tree_by_file(db::IndexDb& db) {
  auto listing = query_workspace_rows(db);
  if (auto* failure = std::get_if<Json>(&listing)) return std::move(*failure);

  std::vector<Json> entries;
  for (const WorkspaceRow& workspace : std::get<std::vector<WorkspaceRow>>(listing)) {
    auto files = db::run_query(db, kFilesOfWorkspaceSql, {workspace.id});
    if (!files) {
      log_line("Failed to query files for " + workspace.id + ": " + files.error());
      // A failed file listing drops this workspace's entry from the answer; the other workspaces
      // still follow.
      continue;
    }
    std::vector<Json> groups;
    for (const auto& file_row : files->rows) {
      std::string path = text_or(cell_at(file_row, 0), "");
      auto objects = db::run_query(db, kObjectsOfFileSql, {path, workspace.id});
      if (!objects) {
        log_line("Failed to query objects for file " + path + ": " + objects.error());
        continue;
      }
      std::vector<Json> nodes;
      nodes.reserve(objects->rows.size());
      for (const auto& row : objects->rows) nodes.push_back(grouped_view_node(row));
      std::vector<Json> nested = nest_by_level(nodes);

      Json group = Json::object();
      group["file"] = path;
      group["label"] = file_label(path);
      // Counted after nesting, so objects placed under another one are not included: one heading
      // with two objects nested below it counts 1.
      group["count"] = count_json(nested.size());
      group["objects"] = json_array(std::move(nested));
      groups.push_back(std::move(group));
    }
    Json entry = workspace_entry_head(workspace);
    entry["fileGroups"] = json_array(std::move(groups));
    entries.push_back(std::move(entry));
  }

  Json tree = Json::object();
  // Set even when a workspace or file was skipped above; those failures show only in the log.
  tree["success"] = true;
  tree["mode"] = "file";
  tree["workspaces"] = json_array(std::move(entries));
  return tree;
}

}  // namespace zymc::core::tree
