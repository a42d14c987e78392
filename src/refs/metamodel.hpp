// The vocabulary of a workspace: kinds with their counts and fields, and edge types.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "json/json.hpp"

namespace zymc::refs {

struct KindSummary {
  std::string kind;  // "Unknown" for objects without a text __kind
  std::uint64_t count = 0;
  std::vector<std::string> fields;  // user fields seen on the kind's objects
};

struct EdgeTypeCount {
  std::string edge_type;
  std::uint64_t count = 0;
};

struct Metamodel {
  std::vector<KindSummary> kinds;
  std::vector<EdgeTypeCount> edge_types;  // of the edges leaving the selected objects
  std::uint64_t total_objects = 0;
  std::uint64_t total_edges = 0;
};

// The vocabulary of the objects of `ns` (every object when absent), every list in byte
// order.
Metamodel describe_metamodel(std::span<const Json> objects, std::optional<std::string_view> ns = std::nullopt);

}  // namespace zymc::refs
