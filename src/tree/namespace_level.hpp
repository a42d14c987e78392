// The namespaces of one workspace in the namespace view: one node per `__Namespace`
// object, each with its objects grouped by kind and nested by heading level, file by file.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "db/index_db.hpp"
#include "json/json.hpp"

namespace zymc::tree {

struct NamespaceLevel {
  std::vector<Json> namespace_nodes;       // in the order of the namespace query
  std::vector<std::string> namespace_ids;  // every namespace row, also those without a node
};

// Nothing when the namespaces of the workspace cannot be listed (the line is already
// written). When the workspace's objects cannot be read, every namespace is reported and
// gets no node; its id is still listed.
std::optional<NamespaceLevel> build_namespace_nodes(db::IndexDb& db, const std::string& workspace_id);

// Stable sort by "line" (0 when missing or not a signed 64-bit integer), equal lines by
// the "id" text in byte order.
void sort_nodes_by_line(std::vector<Json>& nodes);

}  // namespace zymc::tree
