/*
 * Builds the namespace nodes of one workspace, each with its objects grouped by kind. Three
 * queries run inside one another: the namespaces, the kinds found in each, and the objects of each
 * kind. Those objects are split by file, sorted by line and nested by level, then the top nodes of
 * all files are joined into one list. A failure in an inner query costs only the namespace node or
 * kind group it belongs to, while a failed namespace query leaves no result.
 */
#include "core/tree/namespace_level.hpp"

#include <algorithm>
#include <cstdint>
#include <map>

#include "core/tree/hierarchy.hpp"
#include "core/tree/level_nesting.hpp"
#include "core/tree/tree_nodes.hpp"
#include "core/tree/tree_rows.hpp"

namespace zymc::core::tree {

namespace {

constexpr std::string_view kNamespacesSql =
    "SELECT __id, __label, __file, __line FROM objects WHERE __kind = '__Namespace' AND "
    "__workspace = ?1 ORDER BY __label COLLATE NOCASE";

// An object belongs to a namespace through either __namespace or __parent, so one that names
// different namespaces in the two columns is listed under both.
constexpr std::string_view kKindsOfNamespaceSql =
    "SELECT DISTINCT __kind FROM objects WHERE __kind NOT IN ('__TextBlock', '__Workspace', "
    "'__Document', '__Namespace') AND __workspace = ?1 AND (__namespace = ?2 OR __parent = ?2) "
    "ORDER BY __kind COLLATE NOCASE";

// The membership test must match kKindsOfNamespaceSql, or a listed kind could come out with an
// empty group.
constexpr std::string_view kObjectsOfKindSql =
    "SELECT __id, __kind, __label, __level, __file, __line, __workspace, __namespace FROM "
    "objects WHERE __kind = ?1 AND __workspace = ?2 AND (__namespace = ?3 OR __parent = ?3) "
    "ORDER BY __file, __line, __id";

std::int64_t line_of(const Json& node) {
  if (!node.is_object()) return 0;
  auto it = node.find("line");
  if (it == node.end()) return 0;
  return integer_cell(*it).value_or(0);
}

// The group of one kind of one namespace, or nothing when its objects cannot be read.
std::optional<Json> kind_group(db::IndexDb& db, const std::string& kind, const std::string& workspace_id,
                               const std::string& namespace_id) {
  auto objects = db::run_query(db, kObjectsOfKindSql, {kind, workspace_id, namespace_id});
  if (!objects) {
    log_line("Failed to query objects for kind " + kind + " in namespace " + namespace_id + ": " +
             objects.error());
    return std::nullopt;
  }
  // Files in byte order of their paths; the nodes of each file in row order.
  std::map<std::string, std::vector<Json>> by_file;
  for (const auto& row : objects->rows) {
    Json node = grouped_view_node(row);
    // The path is copied into its own string before the node that holds it is moved into the map.
    std::string file(text_member(node, "file"));
    by_file[std::move(file)].push_back(std::move(node));
  }
  std::vector<Json> listed;
  for (auto& [file, nodes] : by_file) {
    // Nesting runs on one file at a time, so an object never lands under a heading of another
    // file.
    sort_nodes_by_line(nodes);
    for (Json& top : nest_by_level(nodes)) listed.push_back(std::move(top));
  }
  sort_nodes_children_first(listed);

  Json group = Json::object();
  group["kind"] = kind;
  group["label"] = kind;
  group["count"] = count_json(listed.size());
  group["objects"] = json_array(std::move(listed));
  return group;
}

}  // namespace

// Equal lines are ordered by id: (5, "b"), (5, "a"), (2, "c") becomes "c", "a", "b".
void sort_nodes_by_line(std::vector<Json>& nodes) {
  std::stable_sort(nodes.begin(), nodes.end(), [](const Json& a, const Json& b) {
    const std::int64_t la = line_of(a), lb = line_of(b);
    if (la != lb) return la < lb;
    return text_member(a, "id") < text_member(b, "id");
  });
}

// An empty result is a failed namespace query; a workspace without namespaces gives a level with
// two empty lists.
std::optional<NamespaceLevel> build_namespace_nodes(db::IndexDb& db, const std::string& workspace_id) {
  auto namespaces = db::run_query(db, kNamespacesSql, {workspace_id});
  if (!namespaces) {
    log_line("Failed to query namespaces for " + workspace_id + ": " + namespaces.error());
    return std::nullopt;
  }
  log_line("[LSP Tree] Found " + std::to_string(namespaces->rows.size()) + " namespaces for workspace " +
           workspace_id);

  NamespaceLevel level;
  for (const auto& row : namespaces->rows) {
    std::string id = text_or(cell_at(row, 0), "");
    // Recorded before the kinds are read, so an id stays listed even when its node is skipped
    // below. The two lists can then differ in length and must not be paired by index.
    level.namespace_ids.push_back(id);

    auto kinds = db::run_query(db, kKindsOfNamespaceSql, {workspace_id, id});
    if (!kinds) {
      log_line("Failed to query kinds for namespace " + id + ": " + kinds.error());
      continue;
    }
    std::vector<Json> groups;
    for (const auto& kind_row : kinds->rows) {
      if (auto group = kind_group(db, text_or(cell_at(kind_row, 0), ""), workspace_id, id)) {
        groups.push_back(std::move(*group));
      }
    }
    Json node = Json::object();
    node["id"] = id;
    node["label"] = text_or(cell_at(row, 1), id);
    node["file"] = text_or(cell_at(row, 2), "");
    node["line"] = integer_or(cell_at(row, 3), 1);
    node["kindGroups"] = json_array(std::move(groups));
    level.namespace_nodes.push_back(std::move(node));
  }
  return level;
}

}  // namespace zymc::core::tree
