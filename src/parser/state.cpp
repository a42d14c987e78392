// The parse state's shared lookups (lines, slices, columns, errors, labels) and the
// questions about the object being filled that many handlers ask.
#include "parser/state.hpp"

#include "parser/output.hpp"
#include "parser/utils.hpp"
#include "syntax/system_keys.hpp"
#include "unicode/unicode.hpp"

namespace zymc::parser {

// `source` is a view, so the caller's text must outlive the state. `events` stays null here and
// must be set before ev() is called. Position maps need both the full format and the option,
// settled once in `with_positions`; `references_wanted` holds the bare option, and
// with_references() adds the format test.
ParseState::ParseState(std::string_view text, const ParseOptions& options)
    : source(text),
      lines(text),
      id_rng_state(options.seed.value_or(666)),
      format(options.format),
      pack_every(options.pack_every),
      parallel(options.parallel),
      with_positions(options.format == OutputFormat::Full && options.positions),
      references_wanted(options.references) {}

std::uint32_t ParseState::offset_line(std::size_t offset) const {
  return lines.line_of(offset);
}

std::string_view ParseState::slice(std::size_t start, std::size_t end) const {
  return safe_slice(source, start, end);
}

std::uint32_t ParseState::key_column(std::uint32_t line, std::string_view key) {
  // Line numbers start at 1 while the table is indexed from 0, so the range test also protects
  // `line - 1`.
  if (!with_positions || line < 1 || line > lines.size()) return 0;
  return key_columns.column(line, lines[line - 1], key);
}

std::size_t ParseState::units_between(std::size_t from, std::size_t offset) {
  if (offset <= from) return 0;
  // The running count is only good for the same start and an offset at or after the last one. With
  // `from` 100, a call for 110 and then one for 130 counts just bytes 110 to 130 the second time;
  // a call for 105 after that starts again at 100.
  if (from != units_from || offset < units_offset) {
    units_from = from;
    units_offset = from;
    units_counted = 0;
  }
  units_counted += unicode::utf16_length(slice(units_offset, offset));
  units_offset = offset;
  return units_counted;
}

Json& ParseState::push_error(std::string_view type) {
  Json err = Json::object();
  // The id is taken from the size of `errors` before the append, so the first error is "error_0".
  err[keys::kId] = next_error_id();
  err[keys::kKind] = kinds::kParsingError;
  err["type"] = std::string(type);
  errors.push_back(std::move(err));
  // The reference points into a vector: add the remaining keys before the next push_error, which
  // may move the elements.
  return errors.back();
}

namespace {

TextMap& map_for(std::vector<std::pair<std::string, TextMap>>& maps, TextIndex& index, const std::string& owner) {
  // The index records the position the new entry is about to get, so the append below must follow
  // directly. The returned reference lasts only until another owner is added to the same vector.
  auto [it, added] = index.try_emplace(owner, maps.size());
  if (!added) return maps[it->second].second;
  maps.emplace_back(owner, TextMap{});
  return maps.back().second;
}

}  // namespace

TextMap& ParseState::labels_for(const std::string& owner) { return map_for(labels, label_index, owner); }

void ParseState::label_field(const std::string& owner, const std::string& field, const std::string& label) {
  labels_for(owner).set(field, label);
  // A heading with no kept source must also clear the one left by an earlier heading of this
  // field; otherwise the new label would stand beside the old heading's text.
  if (!heading.source.empty())
    map_for(heading_sources, heading_source_index, owner).set(field, heading.source);
  else if (auto at = heading_source_index.find(owner); at != heading_source_index.end())
    heading_sources[at->second].second.erase(field);
}

Json labels_map(const TextMap& fields) {
  // The field names are unique already: append them instead of looking each one up
  // in the growing map, which made objects with many labelled children quadratic.
  Json labels = Json::object();
  auto& entries = labels.get_ref<Json::object_t&>();
  entries.reserve(fields.size());
  for (const auto& [field, label] : fields.entries()) entries.emplace_back(field, label);
  return labels;
}

void ParseState::set_labels_aside(const std::string& owner) {
  const auto label_at = label_index.find(owner);
  const auto source_at = heading_source_index.find(owner);
  if (label_at == label_index.end() && source_at == heading_source_index.end()) return;
  const Json* finished = objects.find(owner);
  // "__line" marks a finished map. Without it the labels gathered so far stay in place and go on
  // being added to.
  if (finished == nullptr || !finished->is_object() || !finished->contains(keys::kLine)) return;
  std::pair<TextMap, TextMap>& aside = earlier_labels[owner];
  // The exchange leaves an empty map at the same position, so the index entry stays valid and the
  // reopened object starts with no labels.
  if (label_at != label_index.end()) aside.first = std::exchange(labels[label_at->second].second, TextMap{});
  if (source_at != heading_source_index.end())
    aside.second = std::exchange(heading_sources[source_at->second].second, TextMap{});
}

// Looks the owner up with find rather than labels_for, which would create an empty map for an
// owner that has none.
void ParseState::unlabel_field(const std::string& owner, const std::string& field) {
  if (auto at = label_index.find(owner); at != label_index.end()) labels[at->second].second.erase(field);
  if (auto at = heading_source_index.find(owner); at != heading_source_index.end())
    heading_sources[at->second].second.erase(field);
}

const Json* current_field(const ParseState& st, std::string_view field) {
  if (!st.current) return nullptr;
  return st.current->fields.find(field);
}

bool owner_field_is_array(const ParseState& st, std::string_view owner, std::string_view field) {
  // current_field sees only the open object, so the id must match first; an owner that is already
  // filed gives false here.
  if (!st.current || st.current->id != owner) return false;
  const Json* value = current_field(st, field);
  return value != nullptr && value->is_array();
}

// Reads the filed map, not the object being filled. A missing object, a missing field and a value
// that is not an array all count as unfilled; only an array with at least one element gives false.
bool owner_field_is_unfilled(const ParseState& st, std::string_view owner,
                             std::string_view field) {
  const Json* map = st.objects.find(owner);
  if (map == nullptr || !map->is_object()) return true;
  auto it = map->find(std::string(field));
  if (it == map->end() || !it->is_array()) return true;
  return it->empty();
}

// False when no object is open or it has no comments yet; both are tested before back(), which
// needs a non-empty list.
bool last_comment_has_anchor(const ParseState& st, std::string_view anchor) {
  return st.current && !st.current->comments.empty() &&
         st.current->comments.back().after == anchor;
}

}  // namespace zymc::parser
