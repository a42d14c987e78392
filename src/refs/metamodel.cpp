/*
 * Summarises a set of objects by kind, user field and edge type, optionally for one namespace. One
 * pass over the objects counts kinds and gathers field names and ids; the edges are then built
 * from the whole object list and kept by source id. Ordered containers give the output its order.
 */
#include "refs/metamodel.hpp"

#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "refs/graph.hpp"
#include "refs/object_keys.hpp"
#include "syntax/system_keys.hpp"

namespace zymc::refs {
namespace {

// The namespace is compared as it is written, without unwrapping. An object without a text
// namespace belongs to the empty namespace.
bool selected(const Json& object, std::optional<std::string_view> ns) {
  if (!ns.has_value()) return true;
  const Json* value = find_key(object, keys::kNamespace);
  if (value != nullptr && value->is_string()) return value->get_ref<const std::string&>() == *ns;
  return ns->empty();
}

std::string kind_of(const Json& object) {
  const Json* kind = find_key(object, keys::kKind);
  return kind != nullptr && kind->is_string() ? kind->get<std::string>() : std::string("Unknown");
}

}  // namespace

Metamodel describe_metamodel(std::span<const Json> objects, std::optional<std::string_view> ns) {
  // Ordered containers of std::string sort by unsigned byte value, so the output order
  // never depends on hashing.
  std::map<std::string, std::uint64_t> kind_counts;
  std::map<std::string, std::set<std::string, std::less<>>> field_sets;
  std::set<std::string, std::less<>> selected_ids;
  Metamodel model;

  for (const Json& object : objects) {
    if (!selected(object, ns)) continue;
    const std::string kind = kind_of(object);
    ++kind_counts[kind];
    // A value that is not a map still counts, under "Unknown", but brings no fields and no id.
    if (object.is_object()) {
      auto& fields = field_sets[kind];
      for (auto it = object.begin(); it != object.end(); ++it) {
        if (!keys::is_system_key(it.key())) fields.insert(it.key());
      }
      if (const Json* id = find_key(object, keys::kId); id != nullptr && id->is_string()) {
        selected_ids.insert(id->get<std::string>());
      }
    }
    ++model.total_objects;
  }

  for (const auto& [kind, count] : kind_counts) {
    KindSummary entry{kind, count, {}};
    // A kind seen only on values that are not maps has no field set, so its list stays empty.
    if (auto it = field_sets.find(kind); it != field_sets.end())
      entry.fields.assign(it->second.begin(), it->second.end());
    model.kinds.push_back(std::move(entry));
  }

  std::map<std::string, std::uint64_t> edge_counts;
  // Without a selected id no edge can be kept, so the walk over all fields is skipped.
  if (!selected_ids.empty()) {
    for (const GraphEdge& edge : collect_graph_edges(objects)) {
      if (selected_ids.find(edge.source) == selected_ids.end()) continue;
      ++edge_counts[edge.edge_type];
      ++model.total_edges;
    }
  }
  for (const auto& [type, count] : edge_counts) model.edge_types.push_back({type, count});
  return model;
}

}  // namespace zymc::refs
