#include "tree/hierarchy.hpp"

#include <algorithm>
#include <cstddef>
#include <numeric>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "refs/object_keys.hpp"
#include "syntax/reference_text.hpp"
#include "syntax/system_keys.hpp"
#include "tree/tree_rows.hpp"
#include "unicode/unicode.hpp"

namespace zymc::tree {

namespace {

constexpr std::string_view kWorkspaceKind = kinds::kWorkspace;

std::optional<std::string_view> text_key(const Json& node, std::string_view key) {
  auto it = node.find(key);
  if (it == node.end() || !it->is_string()) return std::nullopt;
  return std::string_view(it->get_ref<const std::string&>());
}

// The id a node's keys name as its parent: "parent" when it is text, else "namespace" when
// that is text; "[[#" ... "]]" unwrapped, then trimmed. Empty when there is none.
std::string_view parent_reference(const Json& node) {
  auto text = text_key(node, "parent");
  if (!text) text = text_key(node, "namespace");
  if (!text) return {};
  return unicode::trim(syntax::unwrap_reference(*text));
}

// The sibling order shared by both sorts: has-children first, then the lower-cased label.
struct SiblingKey {
  bool has_children = false;
  std::string label;
};

bool sibling_less(const SiblingKey& a, const SiblingKey& b) {
  if (a.has_children != b.has_children) return a.has_children;
  return std::string_view(a.label) < std::string_view(b.label);
}

// One distinct id of the input.
struct Slot {
  Json node;                  // the last input node with this id, "children" emptied
  SiblingKey key;             // its sort key as a sibling
  std::size_t first_pos = 0;  // position of the first input node with this id
  bool linked = false;        // some node with this id hangs under a parent
  bool reached = false;       // placed somewhere in the forest
  std::optional<std::size_t> first_parent;
  std::vector<std::size_t> children;  // one entry per linking node, sibling order
};

class HierarchyBuilder {
 public:
  explicit HierarchyBuilder(std::span<const Json> nodes) : nodes_(nodes) {}

  std::vector<Json> build() {
    prepare();
    link();
    for (Slot& slot : slots_) sort_children(slot.children);

    std::vector<Json> forest;
    std::vector<char> placed(slots_.size(), 0);
    for (const auto& [pos, s] : entries_) {
      if (slots_[s].linked || placed[s]) continue;
      placed[s] = 1;
      forest.push_back(expand(s));
    }
    promote_cycles(forest);
    if (forest.size() >= 2) sort_nodes_children_first(forest);
    return forest;
  }

 private:
  void prepare() {
    std::unordered_map<std::string_view, std::size_t> slot_of;
    for (std::size_t pos = 0; pos < nodes_.size(); ++pos) {
      const Json& node = nodes_[pos];
      if (!node.is_object()) continue;
      auto id = text_key(node, "id");
      if (!id) continue;
      auto [it, inserted] = slot_of.try_emplace(*id, slots_.size());
      if (inserted) {
        slots_.emplace_back();
        slots_.back().first_pos = pos;
      }
      Slot& slot = slots_[it->second];
      slot.node = node;
      slot.node["children"] = Json::array();
      entries_.emplace_back(pos, it->second);
      if (text_key(node, "kind") == kWorkspaceKind) workspace_ids_.insert(*id);
    }
    for (Slot& slot : slots_) {
      auto label = text_key(slot.node, "label");
      slot.key.label = label ? unicode::to_lower(*label) : std::string();
    }
    slot_of_ = std::move(slot_of);
  }

  void link() {
    for (const auto& [pos, s] : entries_) {
      std::string_view parent = parent_reference(nodes_[pos]);
      if (parent.empty() || workspace_ids_.contains(parent)) continue;
      auto it = slot_of_.find(parent);
      if (it == slot_of_.end()) continue;
      Slot& child = slots_[s];
      child.linked = true;
      if (!child.first_parent) child.first_parent = it->second;
      Slot& owner = slots_[it->second];
      owner.children.push_back(s);
      owner.key.has_children = true;
    }
  }

  void sort_children(std::vector<std::size_t>& ids) const {
    if (ids.size() < 2) return;
    std::stable_sort(ids.begin(), ids.end(),
                     [this](std::size_t a, std::size_t b) { return sibling_less(slots_[a].key, slots_[b].key); });
  }

  // The copy of one node with its whole subtree. A child whose id already stands on the
  // path from this root down is left out, which ends every loop. Runs with an explicit
  // stack, so deep chains cannot exhaust the call stack.
  Json expand(std::size_t root) {
    struct Frame {
      std::size_t slot;
      std::size_t next_child = 0;
      std::vector<Json> kids;
    };
    if (on_path_.size() != slots_.size()) on_path_.assign(slots_.size(), 0);
    std::vector<Frame> stack;
    stack.push_back(Frame{root, 0, {}});
    on_path_[root] = 1;
    slots_[root].reached = true;
    for (;;) {
      Frame& top = stack.back();
      const auto& children = slots_[top.slot].children;
      if (top.next_child < children.size()) {
        std::size_t child = children[top.next_child++];
        if (on_path_[child]) continue;
        on_path_[child] = 1;
        slots_[child].reached = true;
        stack.push_back(Frame{child, 0, {}});
        continue;
      }
      Json node = slots_[top.slot].node;
      node["children"] = json_array(std::move(top.kids));
      on_path_[top.slot] = 0;
      stack.pop_back();
      if (stack.empty()) return node;
      stack.back().kids.push_back(std::move(node));
    }
  }

  // Nodes whose parent links run in a circle are reached from no root. For each such node,
  // in input order, follow the parent links up to the circle and make the circle's member
  // that comes first in the input a root; everything under the circle then hangs from it.
  void promote_cycles(std::vector<Json>& forest) {
    std::vector<std::size_t> stamp(slots_.size(), 0);
    std::vector<std::size_t> seq_index(slots_.size(), 0);
    std::size_t walk = 0;
    std::vector<std::size_t> seq;
    for (const auto& [pos, s] : entries_) {
      if (slots_[s].reached) continue;
      ++walk;
      seq.clear();
      std::size_t chosen = s;
      for (std::size_t cur = s;;) {
        if (stamp[cur] == walk) {
          chosen = cur;
          for (std::size_t i = seq_index[cur]; i < seq.size(); ++i) {
            if (slots_[seq[i]].first_pos < slots_[chosen].first_pos) chosen = seq[i];
          }
          break;
        }
        stamp[cur] = walk;
        seq_index[cur] = seq.size();
        seq.push_back(cur);
        auto parent = slots_[cur].first_parent;
        if (!parent || slots_[*parent].reached) {
          chosen = cur;
          break;
        }
        cur = *parent;
      }
      forest.push_back(expand(chosen));
    }
  }

  std::span<const Json> nodes_;
  std::vector<Slot> slots_;
  std::vector<std::pair<std::size_t, std::size_t>> entries_;  // (input position, slot)
  std::unordered_map<std::string_view, std::size_t> slot_of_;
  std::unordered_set<std::string_view> workspace_ids_;
  std::vector<char> on_path_;
};

}  // namespace

std::vector<Json> build_hierarchy(std::span<const Json> nodes) {
  if (nodes.empty()) return {};
  return HierarchyBuilder(nodes).build();
}

void sort_nodes_children_first(std::vector<Json>& nodes) {
  if (nodes.size() < 2) return;
  std::vector<SiblingKey> keys(nodes.size());
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const Json& node = nodes[i];
    if (!node.is_object()) continue;
    auto children = node.find("children");
    keys[i].has_children = children != node.end() && children->is_array() && !children->empty();
    keys[i].label = unicode::to_lower(text_member(node, "label"));
  }
  std::vector<std::size_t> order(nodes.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return sibling_less(keys[a], keys[b]); });
  std::vector<Json> sorted;
  sorted.reserve(nodes.size());
  for (std::size_t i : order) sorted.push_back(std::move(nodes[i]));
  nodes = std::move(sorted);
}

void strip_keys_in_tree(Json& root, std::initializer_list<std::string_view> keys) {
  std::vector<Json*> pending{&root};
  while (!pending.empty()) {
    Json* node = pending.back();
    pending.pop_back();
    if (!node->is_object()) continue;
    for (std::string_view key : keys) json::erase_key_swap_last(*node, key);
    auto children = node->find("children");
    if (children == node->end() || !children->is_array()) continue;
    for (Json& child : *children) pending.push_back(&child);
  }
}

}  // namespace zymc::tree
