// Recording the comments of an object: text kept under the anchor it follows.
#include "parser/state.hpp"

#include "syntax/system_keys.hpp"

namespace zymc::parser {

void add_comment(ObjectRecord& obj, const std::string& anchor, const std::string& content) {
  if (!obj.comments.empty() && obj.comments.back().after == anchor) {
    std::string& old = obj.comments.back().content;
    old += "\n\n";
    old += content;
    return;
  }
  obj.comments.push_back({anchor, content});
}

void append_comment(ObjectRecord& obj, const std::string& anchor, const std::string& content) {
  obj.comments.push_back({anchor, content});
}

namespace {

// The last field of a stored object's map; nothing when it has none.
const std::string* last_field_of(const Json& map) {
  const std::string* last_field = nullptr;
  for (auto it = map.begin(); it != map.end(); ++it)
    if (!keys::is_system_key(it.key())) last_field = &it.key();
  return last_field;
}

}  // namespace

std::optional<std::string> field_of_last_comment(const Json& map) {
  if (!map.is_object()) return std::nullopt;
  auto comments = map.find(keys::kComments);
  if (comments == map.end() || !comments->is_array() || comments->empty() || !comments->back().is_object())
    return std::nullopt;
  auto after = comments->back().find("after");
  if (after == comments->back().end() || !after->is_string()) return std::nullopt;
  const std::string* last_field = last_field_of(map);
  if (last_field == nullptr || after->get_ref<const std::string&>() != *last_field) return std::nullopt;
  return *last_field;
}

std::string unplaced_comment_anchor(const ParseState& st, const std::string& owner_id, const Json& map) {
  if (st.array_context && st.array_context->parent == owner_id && st.array_context->field != owner_id &&
      map.is_object()) {
    auto field = map.find(st.array_context->field);
    if (field != map.end() && field->is_array() && field->empty()) return st.array_context->field;
  }
  // A block after a comment kept after the object's last field follows that comment.
  if (auto field = field_of_last_comment(map)) return *field;
  // A block after the block of the object's last field (a yaml or json field, or the table
  // that filled an object array) follows that field.
  if (const std::string* last_field = map.is_object() ? last_field_of(map) : nullptr) {
    if (st.last_stored_field && st.last_stored_field->first == owner_id && *last_field == st.last_stored_field->second)
      return *last_field;
    if (st.table_array_context && st.table_array_context->owner == owner_id &&
        *last_field == st.table_array_context->field)
      return *last_field;
  }
  return keys::kSelf;
}

void append_stored_comment(Json& map, const std::string& anchor, const std::string& content) {
  if (!map.is_object()) return;
  if (!map.contains(keys::kComments)) map[keys::kComments] = Json::array();
  Json& comments = map[keys::kComments];
  if (!comments.is_array()) return;
  Json entry = Json::object();
  entry["after"] = anchor;
  entry["content"] = content;
  comments.push_back(std::move(entry));
}

bool self_comment_mentions(const ObjectRecord& obj, std::string_view text) {
  for (const CommentEntry& c : obj.comments)
    if (c.after == keys::kSelf && c.content.find(text) != std::string::npos) return true;
  return false;
}

}  // namespace zymc::parser
