// The in-memory reference graph of a workspace: one node per object with a text id, one
// edge per "[[#target]]" written in a user field.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "json/json.hpp"

namespace zymc::refs {

struct GraphNode {
  std::string id;
  std::string kind;
  std::string ns;
  std::string name;  // the user field "name" when it is a text, else the id
  std::string file;
  std::int64_t line = 0;
};

struct GraphEdge {
  std::string source;
  std::string target;  // exactly as written between "[[#" and "]]"
  std::string edge_type;
  std::string source_field;
};


std::optional<GraphNode> graph_node_from_object(const Json& object);
std::vector<GraphNode> collect_graph_nodes(std::span<const Json> objects);
// The first node whose id equals `id` byte for byte.
const GraphNode* find_graph_node(const std::vector<GraphNode>& nodes, std::string_view id);

std::vector<GraphEdge> collect_graph_edges(std::span<const Json> objects);
// Appends the edges of one user field's value: references in texts and in lists of any
// depth (keyed by the top-level field); maps yield nothing.
void collect_value_edges(std::string_view source, std::string_view key, const Json& value,
                         std::vector<GraphEdge>& edges);

// What a path search or a walk found; the two lists are independent.
struct Subgraph {
  std::vector<GraphNode> nodes;
  std::vector<GraphEdge> edges;
};

}  // namespace zymc::refs
