#include "parser/state.hpp"

#include <algorithm>
#include <functional>

#include "parser/utils.hpp"

namespace zymc::parser {

namespace {
std::size_t hash_of(std::string_view text) { return std::hash<std::string_view>{}(text); }
}  // namespace

std::size_t ObjectTable::probe(std::string_view id, std::size_t hash) const {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    const Slot& s = slots_[i];
    if (s.position == kEmpty || (s.hash == hash && order_[s.position].first == id)) return i;
  }
}

void ObjectTable::grow() {
  std::vector<Slot> old = std::move(slots_);
  slots_.assign(std::max<std::size_t>(64, old.size() * 2), Slot{});
  const std::size_t mask = slots_.size() - 1;
  for (const Slot& s : old) {
    if (s.position == kEmpty) continue;
    std::size_t i = s.hash & mask;
    while (slots_[i].position != kEmpty) i = (i + 1) & mask;
    slots_[i] = s;
  }
}

Json* ObjectTable::find(std::string_view id) {
  if (slots_.empty()) return nullptr;
  const Slot& s = slots_[probe(id, hash_of(id))];
  return s.position == kEmpty ? nullptr : &order_[s.position].second;
}

const Json* ObjectTable::find(std::string_view id) const {
  if (slots_.empty()) return nullptr;
  const Slot& s = slots_[probe(id, hash_of(id))];
  return s.position == kEmpty ? nullptr : &order_[s.position].second;
}

void ObjectTable::put(const std::string& id, Json map) { *slot(id).first = std::move(map); }

std::optional<std::size_t> ObjectTable::position(std::string_view id) const {
  if (slots_.empty()) return std::nullopt;
  const Slot& s = slots_[probe(id, hash_of(id))];
  if (s.position == kEmpty) return std::nullopt;
  return s.position;
}

std::pair<Json*, bool> ObjectTable::slot(const std::string& id) {
  // At most half full, so that probes stay short.
  if ((order_.size() + 1) * 2 > slots_.size()) grow();
  const std::size_t hash = hash_of(id);
  Slot& s = slots_[probe(id, hash)];
  if (s.position != kEmpty) return {&order_[s.position].second, false};
  s = Slot{hash, static_cast<std::uint32_t>(order_.size())};
  order_.emplace_back(id, Json());
  return {&order_.back().second, true};
}

std::uint32_t ParseState::offset_line(std::size_t offset) const {
  return offset_to_line(line_starts, offset);
}

std::string_view ParseState::slice(std::size_t start, std::size_t end) const {
  return safe_slice(source, start, end);
}

Json& ParseState::push_error(std::string_view type) {
  Json err = Json::object();
  err["__id"] = next_error_id();
  err["__kind"] = "__ParsingError";
  err["type"] = std::string(type);
  errors.push_back(std::move(err));
  return errors.back();
}

TextMap& ParseState::labels_for(const std::string& owner) {
  auto [it, added] = label_index.try_emplace(owner, labels.size());
  if (!added) return labels[it->second].second;
  labels.emplace_back(owner, TextMap{});
  return labels.back().second;
}

const Json* current_field(const ParseState& st, std::string_view field) {
  if (!st.current) return nullptr;
  return st.current->fields.find(field);
}

bool owner_field_is_array(const ParseState& st, std::string_view owner, std::string_view field) {
  if (!st.current || st.current->id != owner) return false;
  const Json* value = current_field(st, field);
  return value != nullptr && value->is_array();
}

bool owner_field_is_unfilled(const ParseState& st, std::string_view owner,
                             std::string_view field) {
  const Json* map = st.objects.find(owner);
  if (map == nullptr || !map->is_object()) return true;
  auto it = map->find(std::string(field));
  if (it == map->end() || !it->is_array()) return true;
  return it->empty();
}

bool last_comment_has_anchor(const ParseState& st, std::string_view anchor) {
  return st.current && !st.current->comments.empty() &&
         st.current->comments.back().after == anchor;
}

}  // namespace zymc::parser
