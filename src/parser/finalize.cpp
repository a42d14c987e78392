#include <utility>

#include "parser/state.hpp"
#include "syntax/reference_text.hpp"

namespace zymc::parser {

Json object_record_map(ObjectRecord&& r, bool with_references, bool with_positions) {
  Json map = Json::object();
  Json::object_t& entries = map.get_ref<Json::object_t&>();
  entries.reserve(r.fields.size() + 14);
  append_new_key(map, "__id", r.id);
  if (r.local_id) append_new_key(map, "__local_id", std::move(*r.local_id));
  if (!r.label.empty()) append_new_key(map, "__label", std::move(r.label));
  append_new_key(map, "__kind", r.kind ? std::move(*r.kind) : std::string("__Object"));
  if (r.parent) append_new_key(map, "__parent", std::move(*r.parent));
  if (r.parent_field) append_new_key(map, "__parent_field", std::move(*r.parent_field));
  if (!r.comments.empty()) {
    Json comments = Json::array();
    comments.get_ref<Json::array_t&>().reserve(r.comments.size());
    for (CommentEntry& c : r.comments) {
      Json entry = Json::object();
      append_new_key(entry, "after", std::move(c.after));
      append_new_key(entry, "content", std::move(c.content));
      comments.push_back(std::move(entry));
    }
    append_new_key(map, "__comments", std::move(comments));
  }
  // A field named like a key written above replaces that key's value in its place; such
  // names begin with "__" (heading fields may carry them), so only they need the search.
  bool system_like = false;
  for (auto& [key, value] : r.fields.take_entries()) {
    if (key.rfind("__", 0) == 0) {
      system_like = true;
      map[key] = std::move(value);
    } else {
      append_new_key(map, std::move(key), std::move(value));
    }
  }
  auto put = [&](const char* key, Json value) {
    if (system_like)
      map[key] = std::move(value);
    else
      append_new_key(map, key, std::move(value));
  };
  auto text_map = [](TextMap& m) {
    Json out = Json::object();
    out.get_ref<Json::object_t&>().reserve(m.size());
    for (auto& [k, v] : m.take_entries()) append_new_key(out, std::move(k), std::move(v));
    return out;
  };
  if (!r.types.empty()) put("__types", text_map(r.types));
  if (!r.syntax.empty()) put("__syntax", text_map(r.syntax));
  put("__level", r.level);
  put("__line", r.line);
  if (!r.has_explicit_id) put("__has_explicit_id", false);
  if (r.is_array_element) put("__is_array_element", true);
  if (with_references && !r.references.empty()) {
    put("__references", Json(std::move(r.references)));
  }
  if (with_positions && !r.positions.empty()) {
    Json positions = Json::object();
    for (const auto& [key, pos] : r.positions.entries()) append_new_key(positions, key, position_json(pos));
    put("__positions", std::move(positions));
  }
  return map;
}

namespace {

// Sets a finished object under a repeated id aside and reports the repetition.
void report_duplicate_id(ParseState& st, const std::string& id, std::uint64_t line, Json* existing) {
  if (!existing->is_object()) return;
  // Element objects filed from table rows carry no "__line" but are finished objects too.
  auto table_element = st.table_element_lines.find(id);
  const bool has_line = existing->contains("__line");
  if (!has_line && table_element == st.table_element_lines.end()) return;
  std::uint64_t first_line = 0;
  auto found = st.first_lines.find(id);
  if (found != st.first_lines.end()) {
    first_line = found->second;
  } else if (!has_line) {
    first_line = table_element->second;
  } else {
    const Json& first = (*existing)["__line"];
    if (first.is_number_unsigned()) {
      first_line = first.get<std::uint64_t>();
    } else if (first.is_number_integer() && first.get<std::int64_t>() >= 0) {
      first_line = static_cast<std::uint64_t>(first.get<std::int64_t>());
    }
  }
  st.first_lines[id] = first_line;
  // The caller files its own map under the id next: the old one moves aside.
  st.displaced_objects.push_back(std::move(*existing));
  Json err = Json::object();
  err["__id"] = "__error_dup_" + id;
  err["__kind"] = "__ParsingError";
  err["type"] = "duplicate_id";
  err["message"] = "Duplicate ID '" + id + "' (first defined on line " +
                   std::to_string(first_line) + ")";
  err["object"] = syntax::reference_text(id);
  err["line"] = line;
  st.errors.push_back(std::move(err));
}

}  // namespace

void file_object(ParseState& st, const std::string& id, std::uint64_t line, Json map) {
  auto [slot, added] = st.objects.slot(id);
  if (!added) report_duplicate_id(st, id, line, slot);
  *slot = std::move(map);
}

void finalize_object(ParseState& st, ObjectRecord record) {
  Json map = object_record_map(std::move(record), st.with_references(), st.with_positions);
  file_object(st, record.id, record.line, std::move(map));
}

void finish_current(ParseState& st) {
  if (!st.current) return;
  ObjectRecord record = std::move(*st.current);
  st.current.reset();
  finalize_object(st, std::move(record));
}

}  // namespace zymc::parser
