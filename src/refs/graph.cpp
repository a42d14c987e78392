/*
 * Turns workspace objects into graph nodes and edges. An object without a text id gives neither a
 * node nor edges. Edges come from walking the values of an object's user fields and taking the
 * targets of the references in their texts, whether or not such a target exists among the nodes.
 */
#include "refs/graph.hpp"

#include <utility>

#include "refs/object_keys.hpp"
#include "syntax/reference_text.hpp"
#include "syntax/system_keys.hpp"

namespace zymc::refs {

std::optional<GraphNode> graph_node_from_object(const Json& object) {
  const Json* id = find_key(object, keys::kId);
  if (id == nullptr || !id->is_string()) return std::nullopt;
  GraphNode node;
  node.id = id->get<std::string>();
  node.kind = std::string(text_field(object, keys::kKind));
  node.ns = std::string(text_field(object, keys::kNamespace));
  const Json* name = find_key(object, "name");
  node.name = name != nullptr && name->is_string() ? name->get<std::string>() : node.id;
  node.file = std::string(text_field(object, keys::kFile));
  node.line = signed_line(object);
  return node;
}

std::vector<GraphNode> collect_graph_nodes(std::span<const Json> objects) {
  std::vector<GraphNode> nodes;
  for (const Json& object : objects) {
    if (auto node = graph_node_from_object(object)) nodes.push_back(std::move(*node));
  }
  return nodes;
}

// A linear search; the pointer points into `nodes` and dies with any change that moves its
// elements.
const GraphNode* find_graph_node(const std::vector<GraphNode>& nodes, std::string_view id) {
  for (const GraphNode& node : nodes) {
    if (node.id == id) return &node;
  }
  return nullptr;
}

void collect_value_edges(std::string_view source, std::string_view key, const Json& value,
                         std::vector<GraphEdge>& edges) {
  // Nested lists are walked with an explicit stack so that deep nesting cannot exhaust
  // the call stack; elements are visited in order, depth first.
  std::vector<std::pair<const Json*, std::size_t>> stack;
  // Texts yield edges at once, lists are pushed to be walked later, and other values are passed
  // over.
  auto visit = [&](const Json& v) {
    if (v.is_string()) {
      syntax::for_each_reference_target(v.get_ref<const std::string&>(), [&](std::string_view target) {
        edges.push_back({std::string(source), std::string(target), std::string(key), std::string(key)});
      });
    } else if (v.is_array()) {
      stack.emplace_back(&v, 0);
    }
  };
  visit(value);
  while (!stack.empty()) {
    auto& [list, next] = stack.back();
    if (next >= list->size()) {
      stack.pop_back();
      continue;
    }
    // `next` is advanced before the visit because visiting a nested list grows the stack, which
    // may move its entries and leave `list` and `next` dangling.
    const Json& element = (*list)[next++];
    visit(element);
  }
}

std::vector<GraphEdge> collect_graph_edges(std::span<const Json> objects) {
  std::vector<GraphEdge> edges;
  for (const Json& object : objects) {
    const Json* id = find_key(object, keys::kId);
    if (id == nullptr || !id->is_string()) continue;
    const std::string& source = id->get_ref<const std::string&>();
    for (auto it = object.begin(); it != object.end(); ++it) {
      // System fields such as the namespace may hold references too, but they make no edges.
      if (keys::is_system_key(it.key())) continue;
      collect_value_edges(source, it.key(), it.value(), edges);
    }
  }
  return edges;
}

}  // namespace zymc::refs
