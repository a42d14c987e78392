/*
 * Turns a flat list of nodes into a forest by their levels, and orders node lists by id.
 * nest_by_level fixes each node's parent in one forward walk, builds the subtrees from the back,
 * then sorts the lists at every depth. The sorts are stable, so nodes with equal ids keep their
 * order.
 */
#include "tree/level_nesting.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string_view>

#include "tree/tree_rows.hpp"

namespace zymc::tree {

namespace {

std::int64_t level_of(const Json& node) {
  if (!node.is_object()) return 1;
  auto it = node.find("level");
  if (it == node.end()) return 1;
  return integer_cell(*it).value_or(1);
}

bool id_less(const Json& a, const Json& b) { return text_member(a, "id") < text_member(b, "id"); }

void sort_array_by_id(Json& array) {
  auto& items = array.get_ref<Json::array_t&>();
  std::stable_sort(items.begin(), items.end(), id_less);
}

}  // namespace

std::vector<Json> nest_by_level(std::span<const Json> nodes) {
  if (nodes.empty()) return {};
  const std::int64_t base = level_of(nodes.front());

  // Who hangs under whom, decided by one walk with the chain of open nodes.
  constexpr std::size_t kNowhere = std::numeric_limits<std::size_t>::max();
  std::vector<std::size_t> parent(nodes.size(), kNowhere);
  std::vector<char> top_level(nodes.size(), 0);
  std::vector<std::pair<std::size_t, std::int64_t>> open;  // (node, level), levels rising
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    // Closing nodes of equal or higher level leaves the nearest earlier node of lower level on
    // top. With levels 1, 3, 2 the last node closes the 3 and hangs under the 1, as the 3 did.
    const std::int64_t level = level_of(nodes[i]);
    while (!open.empty() && open.back().second >= level) open.pop_back();
    if (open.empty()) {
      // Levels 2, 1, 2 give base 2: the second node has nothing open above it but is not level 2,
      // so it is left out, and the third hangs under it and goes too.
      top_level[i] = level == base;
    } else {
      parent[i] = open.back().first;
    }
    open.emplace_back(i, level);
  }

  // Children come after their parents, so building from the back finishes every child
  // before its parent takes it.
  std::vector<std::vector<std::size_t>> children(nodes.size());
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    if (parent[i] != kNowhere) children[parent[i]].push_back(i);
  }
  std::vector<Json> built(nodes.size());
  for (std::size_t i = nodes.size(); i-- > 0;) {
    if (!nodes[i].is_object()) continue;
    std::vector<Json> kids;
    kids.reserve(children[i].size());
    for (std::size_t c : children[i]) {
      // A value that is not an object was never built, so its whole subtree ends here.
      if (built[c].is_object()) kids.push_back(std::move(built[c]));
    }
    built[i] = nodes[i];
    built[i]["children"] = json_array(std::move(kids));
  }

  std::vector<Json> result;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    if (top_level[i] && built[i].is_object()) result.push_back(std::move(built[i]));
  }
  sort_nodes_by_id(result);
  for (Json& node : result) sort_children_by_id(node);
  return result;
}

void sort_nodes_by_id(std::vector<Json>& nodes) { std::stable_sort(nodes.begin(), nodes.end(), id_less); }

void sort_children_by_id(Json& node) {
  std::vector<Json*> pending{&node};
  while (!pending.empty()) {
    Json* current = pending.back();
    pending.pop_back();
    if (!current->is_object()) continue;
    auto it = current->find("children");
    if (it == current->end() || !it->is_array()) continue;
    // Sort before taking pointers to the elements; a later sort would change which child each
    // pointer names.
    sort_array_by_id(*it);
    for (Json& child : *it) pending.push_back(&child);
  }
}

}  // namespace zymc::tree
