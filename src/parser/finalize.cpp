// Turning a finished object record into the map of the document JSON.
#include <utility>

#include "parser/state.hpp"
#include "syntax/reference_text.hpp"
#include "syntax/system_keys.hpp"

namespace zymc::parser {

Json object_record_map(ObjectRecord&& r, bool with_references, bool with_positions) {
  Json map = Json::object();
  Json::object_t& entries = map.get_ref<Json::object_t&>();
  // Room for exactly the keys written below, and one more for the labels map that
  // attach_labels may add: a map of a large document is never twice its size.
  const std::size_t system_keys =
      4 + (r.local_id ? 1 : 0) + (r.label.empty() ? 0 : 1) + (r.heading_source.empty() ? 0 : 1) +
      (r.heading_underline.empty() ? 0 : 1) + (r.parent ? 1 : 0) + (r.parent_field ? 1 : 0) +
      (r.comments.empty() ? 0 : 1) + (r.types.empty() ? 0 : 1) + (r.syntax.empty() ? 0 : 1) +
      (r.has_explicit_id ? 0 : 1) + (r.is_array_element ? 1 : 0) +
      (with_references && !r.references.empty() ? 1 : 0) + (with_positions && !r.positions.empty() ? 1 : 0);
  entries.reserve(r.fields.size() + system_keys + 1);
  append_new_key(map, keys::kId, r.id);
  if (r.local_id) append_new_key(map, keys::kLocalId, std::move(*r.local_id));
  if (!r.label.empty()) append_new_key(map, keys::kLabel, std::move(r.label));
  if (!r.heading_source.empty()) append_new_key(map, keys::kHeadingSource, std::move(r.heading_source));
  if (!r.heading_underline.empty()) append_new_key(map, keys::kHeadingUnderline, std::move(r.heading_underline));
  append_new_key(map, keys::kKind, r.kind ? std::move(*r.kind) : std::string(kinds::kObject));
  if (r.parent) append_new_key(map, keys::kParent, std::move(*r.parent));
  if (r.parent_field) append_new_key(map, keys::kParentField, std::move(*r.parent_field));
  if (!r.comments.empty()) {
    Json comments = Json::array();
    comments.get_ref<Json::array_t&>().reserve(r.comments.size());
    for (CommentEntry& c : r.comments) {
      Json entry = Json::object();
      append_new_key(entry, "after", std::move(c.after));
      append_new_key(entry, "content", std::move(c.content));
      comments.push_back(std::move(entry));
    }
    append_new_key(map, keys::kComments, std::move(comments));
  }
  // A field named like a key written above replaces that key's value in its place; such
  // names begin with "__" (heading fields may carry them), so only they need the search.
  bool system_like = false;
  for (auto& [key, value] : r.fields.take_entries()) {
    if (keys::is_system_key(key)) {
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
  if (!r.types.empty()) put(keys::kTypes, text_map(r.types));
  if (!r.syntax.empty()) put(keys::kSyntax, text_map(r.syntax));
  if (!r.array_kinds.empty()) put(keys::kArrayKinds, text_map(r.array_kinds));
  if (!r.annotated_types.empty()) put(keys::kAnnotatedTypes, text_map(r.annotated_types));
  if (!r.fence_infos.empty()) put(keys::kFenceInfos, text_map(r.fence_infos));
  if (!r.fence_marks.empty()) put(keys::kFenceMarks, text_map(r.fence_marks));
  if (!r.value_sources.empty()) put(keys::kValueSources, text_map(r.value_sources));
  if (!r.item_marks.empty()) put(keys::kItemMarks, text_map(r.item_marks));
  put(keys::kLevel, r.level);
  put(keys::kLine, r.line);
  if (!r.has_explicit_id) put(keys::kHasExplicitId, false);
  if (r.is_array_element) put(keys::kIsArrayElement, true);
  if (with_references && !r.references.empty()) {
    put(keys::kReferences, Json(std::move(r.references)));
  }
  if (with_positions && !r.positions.empty()) {
    Json positions = Json::object();
    for (const auto& [key, pos] : r.positions.entries()) append_new_key(positions, key, position_json(pos));
    put(keys::kPositions, std::move(positions));
  }
  return map;
}

namespace {

// The id of the error object that reports a repeated id is this prefix and the id.
constexpr std::string_view kDuplicateErrorIdPrefix = "__error_dup_";

// Sets a finished object under a repeated id aside and reports the repetition.
void report_duplicate_id(ParseState& st, const std::string& id, std::uint64_t line, Json* existing) {
  if (!existing->is_object()) return;
  // Element objects filed from table rows carry no "__line" but are finished objects too.
  auto table_element = st.table_element_lines.find(id);
  const bool has_line = existing->contains(keys::kLine);
  if (!has_line && table_element == st.table_element_lines.end()) return;
  std::uint64_t first_line = 0;
  auto found = st.first_lines.find(id);
  if (found != st.first_lines.end()) {
    first_line = found->second;
  } else if (!has_line) {
    first_line = table_element->second;
  } else {
    const Json& first = (*existing)[keys::kLine];
    if (first.is_number_unsigned()) {
      first_line = first.get<std::uint64_t>();
    } else if (first.is_number_integer() && first.get<std::int64_t>() >= 0) {
      first_line = static_cast<std::uint64_t>(first.get<std::int64_t>());
    }
  }
  st.first_lines[id] = first_line;
  // The caller files its own map under the id next: the old one moves aside, with the
  // labels and field headings it gathered.
  if (auto aside = st.earlier_labels.find(id); aside != st.earlier_labels.end()) {
    if (!aside->second.first.empty()) (*existing)[keys::kLabels] = labels_map(aside->second.first);
    if (!aside->second.second.empty()) (*existing)[keys::kHeadingSources] = labels_map(aside->second.second);
    st.earlier_labels.erase(aside);
  }
  st.displaced_objects.push_back(std::move(*existing));
  Json err = Json::object();
  err[keys::kId] = std::string(kDuplicateErrorIdPrefix) + id;
  err[keys::kKind] = kinds::kParsingError;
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
  // The record is filed as it is: its map is made when it is first read, or while it is
  // packed off the walk.
  auto [slot, added] = st.objects.slot(record.id);
  if (!added) report_duplicate_id(st, record.id, record.line, slot);
  const std::string id = record.id;
  st.objects.defer(id, DeferredObject{std::move(record), st.with_references(), st.with_positions});
}

void finish_current(ParseState& st) {
  if (!st.current) return;
  ObjectRecord record = std::move(*st.current);
  st.current.reset();
  if (!st.heading_stack.empty() && st.heading_stack.back().id == record.id) {
    // Kept beside the heading lines of map fields, which the record has no position for.
    StackEntry& kept = st.heading_stack.back();
    for (const auto& [key, position] : record.positions.entries()) kept.set_field_position(key, position);
  }
  finalize_object(st, std::move(record));
}

}  // namespace zymc::parser
