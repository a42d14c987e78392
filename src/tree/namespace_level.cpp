#include "tree/namespace_level.hpp"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <map>
#include <unordered_map>

#include "tree/hierarchy.hpp"
#include "tree/level_nesting.hpp"
#include "tree/tree_nodes.hpp"
#include "tree/tree_rows.hpp"

namespace zymc::tree {

namespace {

constexpr std::string_view kNamespacesSql =
    "SELECT __id, __label, __file, __line FROM objects WHERE __kind = '__Namespace' AND "
    "__workspace = ?1 ORDER BY __label COLLATE NOCASE";

// The shown objects of a workspace with their namespace and parent, read once per
// workspace. Each namespace takes the rows whose namespace or parent is its id; asking the
// database once per namespace and kind would scan the workspace that many times.
constexpr std::string_view kObjectsOfWorkspaceSql =
    "SELECT __id, __kind, __label, __level, __file, __line, __workspace, __namespace, __parent FROM "
    "objects WHERE __kind NOT IN ('__TextBlock', '__Workspace', '__Document', '__Namespace') AND "
    "__workspace = ?1 ORDER BY __file, __line, __id";

constexpr std::size_t kNamespaceColumn = 7;
constexpr std::size_t kParentColumn = 8;
constexpr std::size_t kKindColumn = 1;

std::int64_t line_of(const Json& node) {
  if (!node.is_object()) return 0;
  auto it = node.find("line");
  if (it == node.end()) return 0;
  return integer_cell(*it).value_or(0);
}

// Text order with the ASCII letters folded, as the engine's NOCASE collation has it.
bool nocase_less(std::string_view a, std::string_view b) {
  auto fold = [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : static_cast<unsigned char>(c);
  };
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    unsigned char x = fold(a[i]), y = fold(b[i]);
    if (x != y) return x < y;
  }
  return a.size() < b.size();
}

// The rows of the workspace, indexed by the namespace and by the parent they name.
class WorkspaceRows {
 public:
  explicit WorkspaceRows(std::vector<std::vector<Json>> rows) : rows_(std::move(rows)) {
    for (std::size_t i = 0; i < rows_.size(); ++i) {
      if (auto ns = text_cell(cell_at(rows_[i], kNamespaceColumn))) by_namespace_[std::string(*ns)].push_back(i);
      if (auto parent = text_cell(cell_at(rows_[i], kParentColumn))) by_parent_[std::string(*parent)].push_back(i);
    }
  }

  const std::vector<Json>& row(std::size_t i) const { return rows_[i]; }

  // Rows whose namespace or parent is `id`, each once, in row order.
  std::vector<std::size_t> rows_of_namespace(const std::string& id) const {
    const std::vector<std::size_t>& a = lookup(by_namespace_, id);
    const std::vector<std::size_t>& b = lookup(by_parent_, id);
    std::vector<std::size_t> merged;
    merged.reserve(a.size() + b.size());
    std::set_union(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(merged));
    return merged;
  }

 private:
  using Index = std::unordered_map<std::string, std::vector<std::size_t>>;
  static const std::vector<std::size_t>& lookup(const Index& index, const std::string& key) {
    static const std::vector<std::size_t> kNone;
    auto it = index.find(key);
    return it == index.end() ? kNone : it->second;
  }

  std::vector<std::vector<Json>> rows_;
  Index by_namespace_;
  Index by_parent_;
};

// The group of one kind: its nodes split by file (paths in byte order), each file's nodes
// ordered by line and nested by level, the top nodes then ordered children first.
Json kind_group(const std::string& kind, const std::vector<Json>& nodes) {
  std::map<std::string, std::vector<Json>> by_file;
  for (const Json& node : nodes) by_file[std::string(text_member(node, "file"))].push_back(node);
  std::vector<Json> listed;
  for (auto& [file, file_nodes] : by_file) {
    sort_nodes_by_line(file_nodes);
    for (Json& top : nest_by_level(file_nodes)) listed.push_back(std::move(top));
  }
  sort_nodes_children_first(listed);

  Json group = Json::object();
  group["kind"] = kind;
  group["label"] = kind;
  group["count"] = count_json(listed.size());
  group["objects"] = json_array(std::move(listed));
  return group;
}

// The kind groups of one namespace, kinds ordered as the NOCASE collation orders them.
std::vector<Json> kind_groups(const WorkspaceRows& rows, const std::string& namespace_id) {
  std::vector<std::string> kinds;
  std::unordered_map<std::string, std::vector<Json>> nodes_of_kind;
  for (std::size_t i : rows.rows_of_namespace(namespace_id)) {
    auto kind = text_cell(cell_at(rows.row(i), kKindColumn));
    if (!kind) continue;
    auto [it, added] = nodes_of_kind.try_emplace(std::string(*kind));
    if (added) kinds.emplace_back(*kind);
    it->second.push_back(grouped_view_node(rows.row(i)));
  }
  // Kinds equal but for the case of ASCII letters come in byte order.
  std::sort(kinds.begin(), kinds.end(), [](const std::string& a, const std::string& b) {
    if (nocase_less(a, b)) return true;
    if (nocase_less(b, a)) return false;
    return a < b;
  });
  std::vector<Json> groups;
  groups.reserve(kinds.size());
  for (const std::string& kind : kinds) groups.push_back(kind_group(kind, nodes_of_kind[kind]));
  return groups;
}

}  // namespace

void sort_nodes_by_line(std::vector<Json>& nodes) {
  std::stable_sort(nodes.begin(), nodes.end(), [](const Json& a, const Json& b) {
    const std::int64_t la = line_of(a), lb = line_of(b);
    if (la != lb) return la < lb;
    return text_member(a, "id") < text_member(b, "id");
  });
}

std::optional<NamespaceLevel> build_namespace_nodes(db::IndexDb& db, const std::string& workspace_id) {
  auto namespaces = db::run_query(db, kNamespacesSql, {workspace_id});
  if (!namespaces) {
    log_line("Failed to query namespaces for " + workspace_id + ": " + namespaces.error());
    return std::nullopt;
  }
  log_line("[LSP Tree] Found " + std::to_string(namespaces->rows.size()) + " namespaces for workspace " + workspace_id);

  NamespaceLevel level;
  if (namespaces->rows.empty()) return level;

  auto objects = db::run_query(db, kObjectsOfWorkspaceSql, {workspace_id});
  std::optional<WorkspaceRows> rows;
  if (objects) rows.emplace(std::move(objects->rows));

  for (const auto& row : namespaces->rows) {
    std::string id = text_or(cell_at(row, 0), "");
    level.namespace_ids.push_back(id);
    if (!rows) {
      log_line("Failed to query kinds for namespace " + id + ": " + objects.error());
      continue;
    }
    Json node = Json::object();
    node["id"] = id;
    node["label"] = text_or(cell_at(row, 1), id);
    node["file"] = text_or(cell_at(row, 2), "");
    node["line"] = integer_or(cell_at(row, 3), 1);
    node["kindGroups"] = json_array(kind_groups(*rows, id));
    level.namespace_nodes.push_back(std::move(node));
  }
  return level;
}

}  // namespace zymc::tree
