// The reference-graph questions of the graph tools, answered over a workspace's loaded
// objects: a breadth-first walk from one object, and a shortest path between two.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "json/json.hpp"
#include "ops/error.hpp"
#include "refs/graph.hpp"

namespace zymc::ops {

inline constexpr std::uint32_t kDefaultTraverseDepth = 3;
inline constexpr std::uint32_t kMaxTraverseDepth = 50;

// What a walk reached: the nodes in the order they were reached, the edges in the order
// they were followed.
struct GraphWalk {
  refs::Subgraph reached;
};

// A shortest path: its nodes from the start to the end, and the edge of each hop.
struct GraphPath {
  refs::Subgraph path;
};

// The walk from `start_id` along references in `direction` ("outgoing" when absent,
// "incoming" or "both") up to `depth` hops (1 to 50, 3 when absent), following only
// fields named `edge_type` when given; an error for a bad direction, depth or start.
Outcome<GraphWalk> traverse_graph(std::span<const Json> objects, const std::string& start_id,
                                  const std::optional<std::string>& direction, std::optional<std::uint32_t> depth,
                                  const std::optional<std::string>& edge_type);

// A shortest path, following references both ways; an error for empty or unknown ids, or
// when no path exists.
Outcome<GraphPath> find_path(std::span<const Json> objects, const std::string& from_id, const std::string& to_id,
                             const std::optional<std::string>& edge_type);

// A tool's id argument: trimmed of white space, then one leading "#" dropped.
std::string normalize_object_id(std::string_view id);

}  // namespace zymc::ops
