/*
 * Builds the JSON nodes of the tree views from table rows, reading cells by position. The row
 * functions share one head for the first six columns and differ in the links they add from the
 * later ones, so a query must select its columns in the order its node function expects.
 */
#include "tree/tree_nodes.hpp"

#include <string>

namespace zymc::tree {

namespace {

// What a node shows when its row gives no label: its own id, or empty text in the smart view.
enum class LabelFallback { Id, Empty };

// "id", "kind", "label", "level", "file", "line" from the first six columns.
Json node_head(const std::vector<Json>& row, LabelFallback fallback) {
  Json node = Json::object();
  std::string id = text_or(cell_at(row, 0), "");
  node["id"] = id;
  node["kind"] = text_or(cell_at(row, 1), "");
  node["label"] = text_or(cell_at(row, 2), fallback == LabelFallback::Id ? std::string_view(id) : "");
  node["level"] = integer_or(cell_at(row, 3), 1);
  node["file"] = text_or(cell_at(row, 4), "");
  node["line"] = integer_or(cell_at(row, 5), 1);
  return node;
}

void put_if_non_empty(Json& node, const char* key, const Json& cell) {
  // Without text the key is left out, not set to null.
  if (auto text = non_empty_text_cell(cell)) node[key] = std::string(*text);
}

// Null matters to build_hierarchy, which turns to the namespace only when the parent is not text;
// an empty parent kept as text would hide the namespace.
Json text_or_null(const Json& cell) {
  if (auto text = non_empty_text_cell(cell)) return Json(std::string(*text));
  return Json();
}

}  // namespace

Json workspace_entry_head(const WorkspaceRow& workspace) {
  Json entry = Json::object();
  entry["id"] = workspace.id;
  entry["label"] = workspace.label;
  entry["file"] = workspace.file;
  entry["line"] = workspace.line;
  return entry;
}

Json grouped_view_node(const std::vector<Json>& row) {
  Json node = node_head(row, LabelFallback::Id);
  put_if_non_empty(node, "workspace", cell_at(row, 6));
  put_if_non_empty(node, "namespace", cell_at(row, 7));
  return node;
}

Json top_level_node(const std::vector<Json>& row) {
  Json node = node_head(row, LabelFallback::Id);
  put_if_non_empty(node, "parent", cell_at(row, 6));
  put_if_non_empty(node, "workspace", cell_at(row, 7));
  put_if_non_empty(node, "namespace", cell_at(row, 8));
  return node;
}

Json smart_view_node(const std::vector<Json>& row) {
  Json node = node_head(row, LabelFallback::Empty);
  node["parent"] = text_or_null(cell_at(row, 6));
  node["namespace"] = text_or_null(cell_at(row, 7));
  return node;
}

}  // namespace zymc::tree
