// The file view: per workspace, one group per file holding that file's objects nested by
// heading level.
#include <string>
#include <unordered_map>
#include <variant>

#include "tree/builders.hpp"
#include "tree/level_nesting.hpp"
#include "tree/tree_nodes.hpp"
#include "tree/tree_rows.hpp"

namespace zymc::tree {

namespace {

constexpr std::string_view kFilesOfWorkspaceSql =
    "SELECT DISTINCT __file FROM objects WHERE __kind NOT IN ('__TextBlock', '__Workspace', "
    "'__Document', '__Namespace') AND __workspace = ?1 ORDER BY __file";

// The objects of every listed file, read in one statement per workspace and split by path
// below: one statement per file would scan the workspace's objects once per file, which
// grows with the square of the workspace. Rows of one file come in line order.
constexpr std::string_view kObjectsOfWorkspaceSql =
    "SELECT __id, __kind, __label, __level, __file, __line, __workspace, __namespace FROM "
    "objects WHERE __kind NOT IN ('__TextBlock', '__Workspace', '__Document', '__Namespace') "
    "AND __workspace = ?1 ORDER BY __file, __line";

// The file name after the last "/"; only "/" separates.
std::string file_label(const std::string& path) {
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
      continue;
    }
    // Objects by the text of their path; a path that is not text matches no listed file,
    // just as it would not equal any bound path.
    auto objects = db::run_query(db, kObjectsOfWorkspaceSql, {workspace.id});
    std::unordered_map<std::string, std::vector<Json>> nodes_of_file;
    if (objects) {
      for (const auto& row : objects->rows) {
        if (auto path = text_cell(cell_at(row, 4))) nodes_of_file[std::string(*path)].push_back(grouped_view_node(row));
      }
    }

    std::vector<Json> groups;
    for (const auto& file_row : files->rows) {
      std::string path = text_or(cell_at(file_row, 0), "");
      if (!objects) {
        log_line("Failed to query objects for file " + path + ": " + objects.error());
        continue;
      }
      auto found = nodes_of_file.find(path);
      std::vector<Json> nested = found == nodes_of_file.end() ? std::vector<Json>{} : nest_by_level(found->second);

      Json group = Json::object();
      group["file"] = path;
      group["label"] = file_label(path);
      group["count"] = count_json(nested.size());
      group["objects"] = json_array(std::move(nested));
      groups.push_back(std::move(group));
    }
    Json entry = workspace_entry_head(workspace);
    entry["fileGroups"] = json_array(std::move(groups));
    entries.push_back(std::move(entry));
  }

  return tree_success("file", std::move(entries));
}

}  // namespace zymc::tree
