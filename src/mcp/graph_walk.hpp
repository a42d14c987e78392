// The reference-graph questions of the graph tools, answered over a workspace's loaded
// objects: a breadth-first walk from one object, and a shortest path between two.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "json/json.hpp"

namespace zymc::mcp {

inline constexpr std::uint32_t kDefaultTraverseDepth = 3;
inline constexpr std::uint32_t kMaxTraverseDepth = 50;

// The success envelope of the walk (node cards paged at 200, edges capped at 200), or an
// error envelope for a bad direction, depth or start.
Json traverse_graph(std::span<const Json> objects, const std::string& start_id,
                    const std::optional<std::string>& direction, std::optional<std::uint32_t> depth,
                    const std::optional<std::string>& edge_type);

// The success envelope of a shortest path ({"nodes", "edges", "length"}), following
// references both ways, or an error envelope (empty or unknown ids, no path).
Json find_path(std::span<const Json> objects, const std::string& from_id, const std::string& to_id,
               const std::optional<std::string>& edge_type);

// A tool's id argument: trimmed of white space, then one leading "#" dropped.
std::string normalize_object_id(std::string_view id);

}  // namespace zymc::mcp
