// A code block inside an open heading field: under a "yaml" or "json" field the block is
// read as data and becomes the field's value (its fenced text when it cannot be read);
// under an "array" field it is kept as text beside the list.
#include "parser/embedded.hpp"
#include "parser/heading_fields.hpp"
#include "parser/utils.hpp"
#include "syntax/system_keys.hpp"

namespace zymc::parser {

namespace {

const char* object_syntax_word(const std::string& field_type) {
  return field_type == "yaml" ? "yaml_object" : "json_object";
}

}  // namespace

void code_block_into_pending_field(ParseState& st, const std::string& fenced,
                                   std::size_t block_end) {
  const PendingField p = *st.pending_field;
  const bool embedded = p.field_type == "yaml" || p.field_type == "json";

  if (pending_owner_is_current(st)) {
    ObjectRecord& cur = *st.current;
    if (embedded) {
      if (std::optional<Json> value = read_code_block_as(st, p.field_type)) {
        cur.fields.set(p.field, std::move(*value));
        cur.syntax.set(p.field, object_syntax_word(p.field_type));
        cur.types.erase(p.field);
      } else {
        cur.fields.set(p.field, fenced);
      }
      st.pending_field.reset();
      return;
    }
    // A block beside the list of an array field of the open object stays with the object
    // as a comment after the field; the field stays open for the list.
    std::string text = trimmed(st.slice(st.code_offset, block_end));
    if (text.empty()) text = fenced;
    if (last_comment_has_anchor(st, p.field)) {
      cur.comments.back().content += "\n\n" + text;
    } else {
      cur.comments.push_back({p.field, text});
      st.comment_open = true;
    }
    return;
  }

  Json* owner = st.objects.find(p.owner);
  if (embedded) st.pending_field.reset();
  if (owner == nullptr || !owner->is_object()) return;
  auto existing = owner->find(p.field);
  if (existing != owner->end() && existing->is_array()) return;

  if (embedded) {
    if (std::optional<Json> value = read_code_block_as(st, p.field_type)) {
      (*owner)[p.field] = std::move(*value);
      if (!owner->contains(keys::kSyntax)) (*owner)[keys::kSyntax] = Json::object();
      Json& words = (*owner)[keys::kSyntax];
      if (words.is_object()) words[p.field] = object_syntax_word(p.field_type);
      auto types = owner->find(keys::kTypes);
      if (types != owner->end() && types->is_object()) json::erase_key_ordered(*types, p.field);
    } else {
      (*owner)[p.field] = fenced;
    }
    return;
  }

  // An "array" field whose owner holds no list: the block joins the field's text.
  std::string old;
  if (existing != owner->end() && existing->is_string()) old = existing->get<std::string>();
  (*owner)[p.field] = old.empty() ? fenced : old + "\n\n" + fenced;
  if (!owner->contains(keys::kTypes)) (*owner)[keys::kTypes] = Json::object();
  if (Json& types = (*owner)[keys::kTypes]; types.is_object() && !types.contains(p.field))
    types[p.field] = "string";
  if (!owner->contains(keys::kSyntax)) (*owner)[keys::kSyntax] = Json::object();
  if (Json& words = (*owner)[keys::kSyntax]; words.is_object() && !words.contains(p.field))
    words[p.field] = "multiline_text";
}

}  // namespace zymc::parser
