/*
 * Turns finished object maps into the form a format hands out, and sorts the resulting list.
 * emit_object saves a copy of the line, then order_output_object picks the format's key list and
 * `ordered` moves the listed values into a new map, emptying its input. The saved line is appended
 * under kSortLineKey, so output_sort_key can still place an object whose format leaves the line
 * out. sort_output_objects works out a key for each object, falling back on the caller's tables,
 * and rearranges the list by those keys.
 */
#include "parser/output.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <string_view>

#include "syntax/system_keys.hpp"

namespace zymc::parser {

namespace {

constexpr std::string_view kUserFields = "";  // place of the user fields in a key list

// The array size must equal the number of keys listed: a spare element would be an empty view,
// which `ordered` would take for another place of the user fields.
constexpr std::array<std::string_view, 5> kMinimalKeys = {keys::kId, keys::kLocalId, keys::kKind,
                                                          kUserFields, keys::kLabels};
// The line is in neither this list nor the minimal one, so objects in these formats keep it only
// as the copy that emit_object appends.
constexpr std::array<std::string_view, 14> kStandardKeys = {
    keys::kId,          keys::kLocalId, keys::kLabel,  keys::kKind,  keys::kContainer,
    keys::kParent,      keys::kParentField, keys::kComments, kUserFields, keys::kTypes,
    keys::kSyntax,      keys::kLevel,    keys::kHasExplicitId, keys::kLabels};
// A system key absent from the chosen list is dropped. kIsArrayElement is in none of the three: it
// only decides in `ordered` whether the level is written.
constexpr std::array<std::string_view, 30> kFullKeys = {
    keys::kId,       keys::kLocalId,   keys::kLabel,     keys::kHeadingSource, keys::kHeadingUnderline, keys::kKind,     keys::kContainer, keys::kParent,
    keys::kParentField, keys::kComments, kUserFields, keys::kTypes,    keys::kSyntax,    keys::kArrayKinds,
    keys::kAnnotatedTypes, keys::kFenceInfos, keys::kFenceMarks, keys::kValueSources, keys::kItemMarks, keys::kLevel,
    keys::kLine,     keys::kHasExplicitId, keys::kReferences, keys::kPositions, keys::kLabels,
    keys::kHeadingSources, keys::kCellSources, keys::kCellsBeyond, keys::kColumnSources,
    keys::kColumnAligns};

// Every key of a format's list appears once and user fields never begin with "__", so the
// result is built by appending, without searching it.
using json::append_new_key;


// The element kinds worth keeping: those of object arrays still without an element, whose
// kind no element tells and which is not the kind written by default.
Json kinds_of_empty_arrays(const Json::object_t& in, const Json& kinds) {
  Json kept = Json::object();
  if (!kinds.is_object()) return kept;
  auto syntax = in.find(keys::kSyntax);
  for (const auto& [field, kind] : kinds.items()) {
    auto value = in.find(field);
    // An array with an element tells its kind itself: for "steps" with kind "Step" and syntax
    // "table", the kind is kept while "steps" is [] and dropped once it holds one element.
    if (value == in.end() || !value->second.is_array() || !value->second.empty()) continue;
    if (!kind.is_string() || kind.get_ref<const std::string&>() == "Item") continue;
    if (syntax == in.end() || !syntax->second.is_object()) continue;
    auto word = syntax->second.find(field);
    if (word == syntax->second.end() || !(*word == "headers" || *word == "table")) continue;
    append_new_key(kept, field, kind);
  }
  return kept;
}

// The field types named by headings of fields that are still texts written by heading.
Json types_of_text_fields(const Json::object_t& in, const Json& types) {
  Json kept = Json::object();
  if (!types.is_object()) return kept;
  auto syntax = in.find(keys::kSyntax);
  if (syntax == in.end() || !syntax->second.is_object()) return kept;
  for (const auto& [field, type] : types.items()) {
    auto word = syntax->second.find(field);
    // All three must hold: the field has a syntax word, the word is "multiline_text", and the
    // object still has the field.
    if (word == syntax->second.end() || *word != "multiline_text" || in.find(field) == in.end()) continue;
    append_new_key(kept, field, type);
  }
  return kept;
}

template <std::size_t N>
Json ordered(Json&& object, const std::array<std::string_view, N>& keys, bool minimal) {
  Json::object_t& in = object.get_ref<Json::object_t&>();
  // One pass finds the value of every listed system key; user fields keep their order.
  std::array<Json*, N> slot{};
  // Counts the fields that no list names, so that the second pass over the input can be skipped
  // when there are none.
  std::size_t user_fields = 0;
  for (auto& entry : in) {
    if (!keys::is_system_key(entry.first)) {
      ++user_fields;
      continue;
    }
    for (std::size_t k = 0; k < N; ++k)
      if (!keys[k].empty() && keys[k] == entry.first) {
        // The pointer stays good because `in` neither gains nor loses entries until the final
        // swap; values are only moved out of it.
        slot[k] = &entry.second;
        break;
      }
  }
  // A missing flag, or one that is no boolean, matches neither true nor false, so a key is left
  // out only on an explicit flag.
  auto flag_is = [&](std::string_view key, bool wanted) {
    auto it = in.find(key);
    return it != in.end() && it->second.is_boolean() && it->second.template get<bool>() == wanted;
  };
  // The minimal form leaves out an id that is marked as not explicit; the other formats write it
  // regardless.
  const bool skip_id = minimal && flag_is(keys::kHasExplicitId, false);
  const bool skip_level = !minimal && flag_is(keys::kIsArrayElement, true);
  // Worked out before the user fields are moved out.
  Json array_kinds;
  Json annotated_types;
  for (std::size_t k = 0; k < N; ++k) {
    if (slot[k] == nullptr) continue;
    // Both helpers look fields up in `in`, where a value already moved out would no longer show
    // whether it was an empty array or a text.
    if (keys[k] == keys::kArrayKinds) array_kinds = kinds_of_empty_arrays(in, *slot[k]);
    if (keys[k] == keys::kAnnotatedTypes) annotated_types = types_of_text_fields(in, *slot[k]);
  }
  Json out = Json::object();
  Json::object_t& result = out.get_ref<Json::object_t&>();
  // One more for the sort line that emit_object appends.
  result.reserve(in.size() + 1);
  for (std::size_t k = 0; k < N; ++k) {
    const std::string_view key = keys[k];
    if (key.empty()) {
      if (user_fields == 0) continue;
      // Only user entries are emptied here, so the slots of system keys that come later in the
      // list still point at whole values.
      for (auto& entry : in)
        if (!keys::is_system_key(entry.first)) append_new_key(out, std::move(entry.first), std::move(entry.second));
      continue;
    }
    Json* value = slot[k];
    if (value == nullptr) continue;
    if (key == keys::kId && skip_id) continue;
    if (minimal && key == keys::kKind) {
      if (!value->is_string()) continue;
      // rfind from position 0 tests the prefix alone: a kind such as "__X" is left out, while
      // "Task" or "a__b" is written.
      if (value->get_ref<const std::string&>().rfind("__", 0) == 0) continue;
    }
    if (key == keys::kLevel && skip_level) continue;
    if (key == keys::kArrayKinds) {
      // The filtered map is written instead of the stored one, and the key disappears when nothing
      // passed the filter.
      if (!array_kinds.empty()) append_new_key(out, std::string(key), std::move(array_kinds));
      continue;
    }
    if (key == keys::kAnnotatedTypes) {
      if (!annotated_types.empty()) append_new_key(out, std::string(key), std::move(annotated_types));
      continue;
    }
    append_new_key(out, std::string(key), std::move(*value));
  }
  // Dropping the emptied entries here spares the input's destructor from setting every
  // moved-from value aside one by one, and hands their room back for the next object.
  Json::object_t().swap(in);
  return out;
}

}  // namespace

Json order_output_object(Json&& object, OutputFormat format) {
  // A value that is no object has no keys to order and passes through unchanged.
  if (!object.is_object()) return std::move(object);
  switch (format) {
    case OutputFormat::Minimal:
      return ordered(std::move(object), kMinimalKeys, true);
    case OutputFormat::Standard:
      return ordered(std::move(object), kStandardKeys, false);
    default:
      return ordered(std::move(object), kFullKeys, false);
  }
}

Json emit_object(Json&& object, OutputFormat format) {
  // Copied before the call below, which empties `object`. The copy is taken whatever its type;
  // output_sort_key later ignores one that is no integer.
  std::optional<Json> line;
  if (object.is_object()) {
    auto it = object.find(keys::kLine);
    if (it != object.end()) line = *it;
  }
  Json out = order_output_object(std::move(object), format);
  if (line && out.is_object()) append_new_key(out, kSortLineKey, std::move(*line));
  return out;
}

std::optional<std::int64_t> as_int64(const Json& v) {
  // Unsigned values are tested first, so one above 9223372036854775807 gives no value instead of
  // wrapping to a negative line.
  if (v.is_number_unsigned()) {
    auto u = v.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      return std::nullopt;
    return static_cast<std::int64_t>(u);
  }
  if (v.is_number_integer()) return v.get<std::int64_t>();
  return std::nullopt;
}

std::pair<std::int64_t, std::int64_t> output_sort_key(const Json& value,
                                                      const SortTables& tables) {
  auto text_of = [&](const char* key) -> std::optional<std::string> {
    if (!value.is_object()) return std::nullopt;
    auto it = value.find(key);
    if (it == value.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
  };
  auto int_of = [&](const char* key) -> std::optional<std::int64_t> {
    if (!value.is_object()) return std::nullopt;
    auto it = value.find(key);
    if (it == value.end()) return std::nullopt;
    return as_int64(*it);
  };
  std::optional<std::string> kind = text_of(keys::kKind);
  if (kind == kinds::kDocument) return {-1, 0};
  if (kind == kinds::kParsingError) return {1, int_of("line").value_or(0)};
  if (auto line = int_of(keys::kLine)) return {0, *line};
  if (auto line = int_of(kSortLineKey)) return {0, *line};
  std::string id = text_of(keys::kId).value_or("");
  std::string label = text_of(keys::kLabel).value_or("");
  // The pair is tried before the id alone, so objects that share an id but differ in label can
  // each find their own line.
  auto by_pair = tables.line_by_id_label.find({id, label});
  if (by_pair != tables.line_by_id_label.end()) return {0, by_pair->second};
  auto by_id = tables.line_by_id.find(id);
  if (by_id != tables.line_by_id.end()) return {0, by_id->second};
  // An object with no known line goes to the front of its group, right behind the document.
  return {0, 0};
}

void sort_output_objects(std::vector<Json>& list, const SortTables& tables) {
  std::vector<std::pair<std::pair<std::int64_t, std::int64_t>, std::size_t>> keys;
  keys.reserve(list.size());
  // Keys are worked out once per object, not in each comparison, since making one copies strings
  // and may search the tables.
  for (std::size_t i = 0; i < list.size(); ++i) keys.push_back({output_sort_key(list[i], tables), i});
  // Only the key pair is compared; objects with equal keys stay in the order they had in the list.
  std::stable_sort(keys.begin(), keys.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<Json> sorted;
  sorted.reserve(list.size());
  // Each index occurs once in `keys`, so no object is moved from twice.
  for (const auto& k : keys) sorted.push_back(std::move(list[k.second]));
  list = std::move(sorted);
}

}  // namespace zymc::parser
