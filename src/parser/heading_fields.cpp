// Heading-syntax fields: an "array", "json" or "yaml" heading opens a field of the
// enclosing object that stays open while its section is read, and a later heading either
// joins it (deeper) or closes it (same level or higher).
#include "parser/heading_fields.hpp"

#include "parser/utils.hpp"
#include "syntax/reference_text.hpp"
#include "syntax/system_keys.hpp"
#include "unicode/unicode.hpp"

namespace zymc::parser {

Json* inner_object(Json& map, const char* key) {
  if (!map.contains(key)) map[key] = Json::object();
  Json& inner = map[key];
  return inner.is_object() ? &inner : nullptr;
}

void keep_annotated_type(ParseState& st, const PendingField& p) {
  if (p.field_type != "yaml" && p.field_type != "json") return;
  if (st.current && st.current->id == p.owner) {
    st.current->annotated_types.set(p.field, p.field_type);
  } else if (Json* map = st.objects.find(p.owner); map != nullptr && map->is_object()) {
    if (Json* types = inner_object(*map, keys::kAnnotatedTypes)) (*types)[p.field] = p.field_type;
  }
}

namespace {

bool is_object_syntax(std::string_view word) {
  return word == "yaml_object" || word == "json_object";
}

// A deeper heading inside a "json" or "yaml" field becomes a line of the field's text,
// written as the source has it (its text read would drop inline marks, escapes and
// entities, which the paragraphs of the section keep), unless that runs over several
// lines (an underlined heading's).
void append_heading_to_field(ParseState& st, const PendingField& p) {
  std::string text(st.heading.level, '#');
  text.push_back(' ');
  const std::string_view source = unicode::trim(heading_source(st));
  text.append(source.empty() || source.find_first_of("\r\n") != std::string_view::npos ? unicode::trim(st.heading.text)
                                                                                     : source);
  auto joined = [&](const Json* old) {
    if (old != nullptr && old->is_string() && !old->get_ref<const std::string&>().empty())
      return old->get<std::string>() + "\n\n" + text;
    return text;
  };
  if (pending_owner_is_current(st)) {
    // The open object's own field: its stored stand-in map is replaced when the object
    // is finished, so text written there would be lost.
    ObjectRecord& cur = *st.current;
    cur.fields.set(p.field, joined(cur.fields.find(p.field)));
    return;
  }
  Json* map = st.objects.find(p.owner);
  if (map == nullptr || !map->is_object()) return;
  auto it = map->find(p.field);
  (*map)[p.field] = joined(it == map->end() ? nullptr : &*it);
}

// A deeper heading ends an "array" field and opens nothing: its line is kept as a comment
// after the field, as a paragraph there is.
void keep_heading_after_array(ParseState& st, const PendingField& p) {
  md::EventStream& events = st.ev();
  const std::size_t end = events.has(st.event_index) ? events[st.event_index].end : st.source.size();
  const std::string text = source_trimmed(st.slice(st.heading.offset, end));
  if (text.empty()) return;
  if (pending_owner_is_current(st)) {
    append_comment(*st.current, p.field, text);
    st.current->comment_anchor = p.field;
  } else if (Json* map = st.objects.find(p.owner); map != nullptr && map->is_object()) {
    append_stored_comment(*map, p.field, text);
  }
}

// A field that closes without structured content is a multi-line text.
void close_field(ParseState& st, const PendingField& p) {
  if (pending_owner_is_current(st)) {
    ObjectRecord& cur = *st.current;
    const Json* value = cur.fields.find(p.field);
    const std::string* word = cur.syntax.find(p.field);
    if ((value != nullptr && value->is_array()) || (word != nullptr && is_object_syntax(*word)))
      return;
    if (!cur.types.contains(p.field)) cur.types.set(p.field, "string");
    if (!cur.syntax.contains(p.field)) {
      cur.syntax.set(p.field, "multiline_text");
      keep_annotated_type(st, p);
    }
    return;
  }
  Json* map = st.objects.find(p.owner);
  if (map == nullptr || !map->is_object()) return;
  auto value = map->find(p.field);
  if (value != map->end() && value->is_array()) return;
  auto syntax = map->find(keys::kSyntax);
  if (syntax != map->end() && syntax->is_object()) {
    auto word = syntax->find(p.field);
    if (word != syntax->end() && word->is_string() &&
        is_object_syntax(word->get_ref<const std::string&>()))
      return;
  }
  if (Json* types = inner_object(*map, keys::kTypes); types && !types->contains(p.field))
    (*types)[p.field] = "string";
  if (Json* words = inner_object(*map, keys::kSyntax); words && !words->contains(p.field)) {
    (*words)[p.field] = "multiline_text";
    keep_annotated_type(st, p);
  }
}

}  // namespace

bool pending_owner_is_current(const ParseState& st) {
  return st.pending_field && st.current && st.current->id == st.pending_field->owner;
}

bool advance_pending_field(ParseState& st) {
  if (!st.pending_field) return false;
  const PendingField p = *st.pending_field;
  if (st.heading.level > p.level) {
    if (p.field_type == "array") {
      if (contains_anchor(remove_code_spans(st.heading.text))) {
        Json& err = st.push_error("mixed_array");
        err["field"] = p.field;
        err["object"] = syntax::reference_text(p.owner);
        err["line"] = st.heading.line;
      }
      keep_heading_after_array(st, p);
      st.pending_field.reset();
    } else {
      append_heading_to_field(st, p);
    }
    return true;
  }
  close_field(st, p);
  st.pending_field.reset();
  return false;
}

void check_table_array(ParseState& st, const HeadingInfo& info) {
  if (st.table_array_context && st.heading.level > st.table_array_context->level &&
      !info.field_type) {
    Json& err = st.push_error("mixed_array");
    err["field"] = st.table_array_context->field;
    err["object"] = syntax::reference_text(st.table_array_context->owner);
    err["line"] = st.heading.line;
  }
  st.table_array_context.reset();
}

void ensure_parent_entry(ParseState& st, const std::string& parent_id) {
  if (st.objects.contains(parent_id)) return;
  Json map = Json::object();
  map[keys::kId] = parent_id;
  if (st.current && st.current->kind) map[keys::kKind] = *st.current->kind;
  st.objects.put(parent_id, std::move(map));
}

void open_heading_field(ParseState& st, const HeadingInfo& info, const std::string& parent_id) {
  const std::string& name = info.id;
  const std::string& type = *info.field_type;
  const FieldPosition pos{st.heading.line, heading_field_column(st, name)};
  remember_field_heading(st, parent_id, name, st.heading.line);

  if (type == "array") {
    if (st.current && st.current->id == parent_id) {
      ObjectRecord& cur = *st.current;
      cur.fields.set(name, Json::array());
      cur.syntax.set(name, "markdown_list");
      cur.types.erase(name);
      cur.set_position(name, pos);
      cur.comment_anchor = name;
    } else {
      finish_current(st);
      if (Json* map = st.objects.find(parent_id); map != nullptr && map->is_object()) {
        (*map)[name] = Json::array();
        // Blocks after the list follow it, as they do when the object is being filled.
        st.last_stored_field = std::make_pair(parent_id, name);
        if (Json* words = inner_object(*map, keys::kSyntax)) (*words)[name] = "markdown_list";
        if (auto types = map->find(keys::kTypes); types != map->end() && types->is_object())
          json::erase_key_ordered(*types, name);
        if (Json* positions = st.with_positions ? inner_object(*map, keys::kPositions) : nullptr)
          (*positions)[name] = position_json(pos);
      }
    }
    // The heading's label is kept as for the other heading fields, so that writing the
    // field back keeps it.
    st.label_field(parent_id, name, info.label);
    st.pending_field = PendingField{parent_id, name, st.heading.level, "array"};
    return;
  }

  // "json" or "yaml".
  ensure_parent_entry(st, parent_id);
  if (st.current) {
    st.current->fields.set(name, std::string());
    st.current->set_position(name, pos);
    // Blocks after the field's block are kept after it, as after any field.
    st.current->comment_anchor = name;
    st.last_stored_field.reset();
  } else if (Json* map = st.objects.find(parent_id); map != nullptr && map->is_object()) {
    (*map)[name] = std::string();
    st.last_stored_field = std::make_pair(parent_id, name);
    if (Json* positions = st.with_positions ? inner_object(*map, keys::kPositions) : nullptr)
      (*positions)[name] = position_json(pos);
  }
  st.label_field(parent_id, name, info.label);
  st.pending_field = PendingField{parent_id, name, st.heading.level, type};
}

}  // namespace zymc::parser
