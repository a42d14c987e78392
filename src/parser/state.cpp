#include "parser/state.hpp"

#include "parser/utils.hpp"

namespace zymc::parser {

Json* ObjectTable::find(std::string_view id) {
  auto it = index_.find(id);
  return it == index_.end() ? nullptr : &order_[it->second].second;
}

const Json* ObjectTable::find(std::string_view id) const {
  auto it = index_.find(id);
  return it == index_.end() ? nullptr : &order_[it->second].second;
}

void ObjectTable::put(const std::string& id, Json map) { *slot(id).first = std::move(map); }

std::optional<std::size_t> ObjectTable::position(std::string_view id) const {
  auto it = index_.find(id);
  if (it == index_.end()) return std::nullopt;
  return it->second;
}

std::pair<Json*, bool> ObjectTable::slot(const std::string& id) {
  auto [it, added] = index_.try_emplace(id, order_.size());
  if (added) order_.emplace_back(id, Json());
  return {&order_[it->second].second, added};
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
