/*
 * Gathers a workspace's objects that have no namespace into groups by kind. One query reads the
 * objects and a second, recursive one decides which ids may stand at the top level. The rows
 * become nodes, the hierarchy nests them, and only roots whose id the second query returned are
 * kept. A failed query is logged and leaves its part empty, so the caller still gets a result.
 */
#include "tree/by_namespace_toplevel.hpp"

#include <algorithm>
#include <numeric>
#include <unordered_map>
#include <unordered_set>

#include "tree/hierarchy.hpp"
#include "tree/tree_nodes.hpp"
#include "tree/tree_rows.hpp"
#include "unicode/unicode.hpp"

namespace zymc::tree {

namespace {

constexpr std::string_view kObjectsWithoutNamespaceSql =
    "SELECT __id, __kind, __label, __level, __file, __line, __parent, __workspace, __namespace "
    "FROM objects WHERE __workspace = ?1 AND __kind NOT IN ('__TextBlock', '__Document', "
    "'__Workspace', '__Namespace') AND (__namespace IS NULL OR __namespace = '') "
    "ORDER BY __file, __line, __id";

// Repeats the conditions of the query above. The two have to change together, because ids from one
// result are looked up in the other.
constexpr std::string_view kCandidateFilter =
    "__workspace = ?1 AND __kind NOT IN ('__TextBlock', '__Document', '__Workspace', "
    "'__Namespace') AND (__namespace IS NULL OR __namespace = '')";

}  // namespace

// Chains named steps: everything below the namespaces, the plain roots, everything below those
// roots, and the union of both sets as parents that rule an object out. The workspace id is ?1 and
// the namespace ids start at ?2, so two namespaces give "?2, ?3" and the caller must bind in that
// order. With no namespaces the first step and each mention of it are left out.
std::string top_level_ids_sql(std::size_t namespace_count) {
  const std::string candidates(kCandidateFilter);
  std::string sql = "WITH RECURSIVE ";
  std::string not_in_namespaces;
  if (namespace_count > 0) {
    std::string placeholders;
    for (std::size_t i = 0; i < namespace_count; ++i) {
      if (i > 0) placeholders += ", ";
      placeholders += "?" + std::to_string(i + 2);
    }
    // UNION drops ids already found, so the recursion ends even when parent links form a cycle.
    sql +=
        "namespace_descendants(id) AS ("
        "SELECT __id FROM objects WHERE __workspace = ?1 AND __kind = '__Namespace' AND __id IN (" +
        placeholders +
        ") UNION SELECT o.__id FROM objects o JOIN namespace_descendants d ON o.__parent = d.id "
        "WHERE o.__workspace = ?1), ";
    not_in_namespaces = " AND __id NOT IN (SELECT id FROM namespace_descendants)";
  }
  sql += "top_level_roots(id) AS (SELECT __id FROM objects WHERE " + candidates +
         " AND (__parent IS NULL OR __parent = ?1)" + not_in_namespaces + "), ";
  sql +=
      "top_level_descendants(id) AS (SELECT id FROM top_level_roots UNION SELECT o.__id FROM objects o "
      "JOIN top_level_descendants t ON o.__parent = t.id WHERE o.__workspace = ?1" +
      (namespace_count > 0 ? std::string(" AND o.__id NOT IN (SELECT id FROM namespace_descendants)") : "") + "), ";
  sql += "excluded_parents(id) AS (SELECT id FROM top_level_descendants" +
         (namespace_count > 0 ? std::string(" UNION SELECT id FROM namespace_descendants") : "") + ") ";
  // Suppose A has no parent, B is under A, and C names a parent that does not exist. A passes as a
  // root, B fails because A is an excluded parent, and C passes because its parent is in neither
  // set. A child of C passes too, so a returned id is not necessarily a root.
  sql += "SELECT __id FROM objects WHERE " + candidates +
         " AND (__parent IS NULL OR __parent = ?1 OR __parent NOT IN (SELECT id FROM excluded_parents))";
  return sql;
}

// Sorts positions, so that each lower-case key is computed once and not per comparison. The sort
// is stable: "Task" and "task" have equal keys and keep their incoming order.
void sort_kinds_case_insensitive(std::vector<std::string>& kinds) {
  std::vector<std::string> keys;
  keys.reserve(kinds.size());
  for (const auto& kind : kinds) keys.push_back(unicode::to_lower(kind));
  std::vector<std::size_t> order(kinds.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
  std::vector<std::string> sorted;
  sorted.reserve(kinds.size());
  for (std::size_t i : order) sorted.push_back(std::move(kinds[i]));
  kinds = std::move(sorted);
}

TopLevelGroups build_toplevel_kind_groups(db::IndexDb& db, const std::string& workspace_id,
                                          const std::vector<std::string>& namespace_ids) {
  TopLevelGroups result;

  std::vector<std::vector<Json>> rows;
  auto objects = db::run_query(db, kObjectsWithoutNamespaceSql, {workspace_id});
  if (objects) {
    rows = std::move(objects->rows);
    log_line("[LSP Tree] Found " + std::to_string(rows.size()) + " objects without namespace for workspace " +
             workspace_id);
  } else {
    log_line("ERROR: Failed to query objects without namespace for workspace " + workspace_id + ": " + objects.error());
    log_line("Continuing with empty objects array - workspace may be incomplete");
  }

  std::vector<std::string> parameters;
  parameters.reserve(namespace_ids.size() + 1);
  parameters.push_back(workspace_id);
  parameters.insert(parameters.end(), namespace_ids.begin(), namespace_ids.end());
  std::unordered_set<std::string> top_level_ids;
  auto top_level = db::run_query(db, top_level_ids_sql(namespace_ids.size()), parameters);
  if (top_level) {
    for (const auto& row : top_level->rows) top_level_ids.insert(text_or(cell_at(row, 0), ""));
    log_line("[LSP Tree] Found " + std::to_string(top_level_ids.size()) + " top-level object IDs for workspace " +
             workspace_id);
  } else {
    log_line("ERROR: Failed to query top-level object IDs for workspace " + workspace_id + ": " + top_level.error());
    log_line("Continuing with empty top-level IDs set - all objects will be filtered out");
  }

  std::vector<Json> nodes;
  nodes.reserve(rows.size());
  for (const auto& row : rows) nodes.push_back(top_level_node(row));
  // Counts every row read, including objects that end up nested or dropped below.
  result.object_count = nodes.size();

  // The roots that are top-level, in the order the hierarchy gives them, grouped by kind
  // (kinds in order of first appearance until they are sorted).
  std::vector<std::string> kinds;
  std::vector<std::vector<Json>> roots_of_kind;
  std::unordered_map<std::string, std::size_t> kind_index;
  for (Json& root : build_hierarchy(nodes)) {
    if (!root.is_object()) continue;
    auto id = root.find("id");
    // An object whose parent carries a namespace has no parent among these rows, so the id set
    // decides whether it may show here. If the id query failed, the set is empty and no root
    // passes.
    if (id == root.end() || !id->is_string() || !top_level_ids.contains(id->get_ref<const std::string&>())) {
      continue;
    }
    strip_keys_in_tree(root, {"parent"});
    std::string kind(text_member(root, "kind"));
    // The next free position is stored only for a new kind, which keeps the map and both vectors
    // in step: the third distinct kind gets 2.
    auto [at, added] = kind_index.try_emplace(kind, kinds.size());
    if (added) {
      kinds.push_back(kind);
      roots_of_kind.emplace_back();
    }
    roots_of_kind[at->second].push_back(std::move(root));
  }

  // Sorting the names leaves roots_of_kind in its first order; kind_index leads from each name
  // back to its roots.
  std::vector<std::string> sorted_kinds = kinds;
  sort_kinds_case_insensitive(sorted_kinds);
  for (const std::string& kind : sorted_kinds) {
    std::vector<Json>& roots = roots_of_kind[kind_index.at(kind)];
    Json group = Json::object();
    group["kind"] = kind;
    group["label"] = kind;
    // Taken before the roots are moved away on the next line; it counts roots, not the objects
    // nested in them.
    group["count"] = count_json(roots.size());
    group["objects"] = json_array(std::move(roots));
    result.kind_groups.push_back(std::move(group));
  }
  return result;
}

}  // namespace zymc::tree
