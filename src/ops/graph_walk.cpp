/*
 * Answers questions about references between objects by breadth-first search over a graph built
 * afresh for each call. Both searches normalise their ids, refuse bad arguments, build a Graph and
 * refuse unknown ids before they start. They ask the Graph for the edges at one vertex through
 * for_each_step, which fixes the order of the answers. One collects what it meets up to a depth;
 * the other remembers how it reached each vertex and reads the path backwards.
 */
#include "ops/graph_walk.hpp"

#include <deque>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "refs/graph.hpp"
#include "syntax/reference_text.hpp"
#include "unicode/unicode.hpp"

namespace zymc::ops {
namespace {

using refs::GraphEdge;
using refs::GraphNode;

enum class Direction { Outgoing, Incoming, Both };

// The graph of one call, with lookup tables so that expanding a vertex costs the number of
// its own edges rather than a pass over every edge. Each list of edge indices is in
// edge-list order, which keeps every answer in the order a full scan would give.
struct Graph {
  // The maps below are keyed by views into the strings of these two vectors, so neither vector may
  // grow or change after the constructor, and a copied Graph would still point into the original.
  std::vector<GraphNode> nodes;
  std::vector<GraphEdge> edges;
  std::unordered_map<std::string_view, std::size_t> first_node;  // id -> first node with it
  std::unordered_map<std::string_view, std::vector<std::size_t>> by_source;
  std::unordered_map<std::string_view, std::vector<std::size_t>> by_target;

  explicit Graph(std::span<const Json> objects)
      : nodes(refs::collect_graph_nodes(objects)), edges(refs::collect_graph_edges(objects)) {
    // try_emplace leaves an existing entry alone, so of several nodes with one id the first stays
    // the answer.
    for (std::size_t i = 0; i < nodes.size(); ++i) first_node.try_emplace(nodes[i].id, i);
    for (std::size_t i = 0; i < edges.size(); ++i) {
      by_source[edges[i].source].push_back(i);
      by_target[edges[i].target].push_back(i);
    }
  }

  const GraphNode* node(std::string_view id) const {
    const auto it = first_node.find(id);
    return it == first_node.end() ? nullptr : &nodes[it->second];
  }

  static const std::vector<std::size_t>& list(const std::unordered_map<std::string_view, std::vector<std::size_t>>& m,
                                              std::string_view key) {
    // One shared empty list lets a missing key be answered by reference, without adding an entry
    // to the map.
    static const std::vector<std::size_t> kNone;
    const auto it = m.find(key);
    return it == m.end() ? kNone : it->second;
  }

  // Calls step(edge, neighbour) for the edges at `v` in edge-list order: in "both", an
  // edge whose source is v leads to its target, otherwise one whose target is v to its
  // source (a self-reference is one step).
  template <typename F>
  void for_each_step(std::string_view v, Direction direction, const std::optional<std::string>& edge_type,
                     F&& step) const {
    const auto passes = [&](const GraphEdge& e) { return !edge_type || e.edge_type == *edge_type; };
    const auto& out = list(by_source, v);
    const auto& in = list(by_target, v);
    if (direction == Direction::Outgoing) {
      for (const auto i : out) {
        if (passes(edges[i])) step(edges[i], edges[i].target);
      }
      return;
    }
    if (direction == Direction::Incoming) {
      for (const auto i : in) {
        if (passes(edges[i])) step(edges[i], edges[i].source);
      }
      return;
    }
    // Merges two ascending index lists. With out = {1, 4} and in = {2, 4} the steps are 1
    // outgoing, 2 incoming and 4 outgoing; 4 is a self-reference, so both lists move past it
    // together.
    std::size_t a = 0;
    std::size_t b = 0;
    while (a < out.size() || b < in.size()) {
      std::size_t i;
      bool outgoing;
      if (b >= in.size() || (a < out.size() && out[a] <= in[b])) {
        i = out[a++];
        outgoing = true;
        if (b < in.size() && in[b] == i) ++b;  // a self-reference counts once
      } else {
        i = in[b++];
        outgoing = false;
      }
      // Filtering comes after a or b has advanced, so skipping an edge still makes progress.
      if (!passes(edges[i])) continue;
      step(edges[i], outgoing ? edges[i].target : edges[i].source);
    }
  }
};

std::string not_found_message(const std::string& id) {
  return "no object with id '" + id + "' found in workspace";
}

}  // namespace

std::string normalize_object_id(std::string_view id) {
  std::string_view t = unicode::trim(id);
  t = syntax::without_hash(t);
  return std::string(t);
}

Outcome<GraphWalk> traverse_graph(std::span<const Json> objects, const std::string& start_id,
                    const std::optional<std::string>& direction_text, std::optional<std::uint32_t> depth_arg,
                    const std::optional<std::string>& edge_type) {
  const std::string direction_word = direction_text.value_or("outgoing");
  Direction direction;
  if (direction_word == "outgoing") {
    direction = Direction::Outgoing;
  } else if (direction_word == "incoming") {
    direction = Direction::Incoming;
  } else if (direction_word == "both") {
    direction = Direction::Both;
  } else {
    return Error{ErrorCode::InvalidArgument,
                          "direction must be 'outgoing', 'incoming', or 'both'; got '" + direction_word + "'"};
  }
  const std::uint64_t depth = depth_arg.value_or(kDefaultTraverseDepth);
  // Zero is refused here as well, so the start vertex is always expanded.
  if (depth < 1 || depth > kMaxTraverseDepth) {
    return Error{
        ErrorCode::InvalidArgument,
        "depth must be between 1 and " + std::to_string(kMaxTraverseDepth) + "; got " + std::to_string(depth)};
  }
  const std::string start = normalize_object_id(start_id);
  if (start.empty()) return Error{ErrorCode::InvalidArgument, "start_id must not be empty"};

  const Graph graph(objects);
  if (!graph.node(start)) return Error{ErrorCode::NotFound, not_found_message(start)};

  refs::Subgraph result;
  std::unordered_set<std::string> visited{start};
  std::deque<std::pair<std::string, std::uint64_t>> queue{{start, 0}};
  while (!queue.empty()) {
    auto [v, d] = std::move(queue.front());
    queue.pop_front();
    // An edge may name an id that has no node. Such a vertex adds no node to the result, yet it is
    // still expanded through its edges.
    if (const GraphNode* n = graph.node(v)) result.nodes.push_back(*n);
    // Vertices at the last level are listed but not expanded: with depth 1 the start (0) is
    // expanded and its neighbours (1) are only reported.
    if (d >= depth) continue;
    graph.for_each_step(v, direction, edge_type, [&](const GraphEdge& edge, const std::string& w) {
      // The edge is recorded even when its far end was visited before, so references that close a
      // cycle show up. Marking w as visited when it is queued keeps it from being queued twice.
      result.edges.push_back(edge);
      if (visited.insert(w).second) queue.emplace_back(w, d + 1);
    });
  }
  return GraphWalk{std::move(result)};
}

Outcome<GraphPath> find_path(std::span<const Json> objects, const std::string& from_arg, const std::string& to_arg,
               const std::optional<std::string>& edge_type) {
  const std::string from = normalize_object_id(from_arg);
  const std::string to = normalize_object_id(to_arg);
  if (from.empty()) return Error{ErrorCode::InvalidArgument, "from_id must not be empty"};
  if (to.empty()) return Error{ErrorCode::InvalidArgument, "to_id must not be empty"};

  const Graph graph(objects);
  if (!graph.node(from)) return Error{ErrorCode::NotFound, not_found_message(from)};
  if (!graph.node(to)) return Error{ErrorCode::NotFound, not_found_message(to)};

  refs::Subgraph path;
  // The search would record no step for this case; the answer is one node and no edges.
  if (from == to) {
    path.nodes.push_back(*graph.node(from));
    return GraphPath{std::move(path)};
  }

  // How a vertex was first reached: the vertex before it and the index of the edge between them in
  // graph.edges.
  struct Step {
    std::string previous;
    std::size_t edge;
  };
  std::unordered_map<std::string, Step> steps;
  std::unordered_set<std::string> visited{from};
  std::deque<std::string> queue{from};
  bool reached = false;
  while (!queue.empty()) {
    std::string v = std::move(queue.front());
    queue.pop_front();
    // Vertices leave the queue in order of distance, so the recorded route to this one has the
    // fewest hops.
    if (v == to) {
      reached = true;
      break;
    }
    graph.for_each_step(v, Direction::Both, edge_type, [&](const GraphEdge& edge, const std::string& w) {
      if (!visited.insert(w).second) return;
      // for_each_step hands out references to elements of graph.edges, so the address difference
      // is the edge's index.
      steps.emplace(w, Step{v, static_cast<std::size_t>(&edge - graph.edges.data())});
      queue.push_back(w);
    });
  }
  if (!reached) {
    return Error{ErrorCode::NoPath, "no path exists between '" + from + "' and '" + to + "'"};
  }

  std::vector<std::string> vertices;
  std::vector<GraphEdge> hops;
  std::string current = to;
  // Walks back from the end. The start has no entry in steps, because visited was seeded with it,
  // and that ends the loop. For a path A, B, C this collects C and B; A is added after the loop,
  // and both lists are then reversed.
  for (auto it = steps.find(current); it != steps.end(); it = steps.find(current)) {
    vertices.push_back(current);
    hops.push_back(graph.edges[it->second.edge]);
    current = it->second.previous;
  }
  vertices.push_back(from);
  for (auto it = vertices.rbegin(); it != vertices.rend(); ++it) {
    if (const GraphNode* n = graph.node(*it)) path.nodes.push_back(*n);
  }
  path.edges.assign(hops.rbegin(), hops.rend());
  return GraphPath{std::move(path)};
}

}  // namespace zymc::ops
