// What the writer reads of an object's map: its first field, the syntax word and line of a
// field, whether a field is written as a heading or names children, and how to access
// members of a map.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/json.hpp"
#include "parser/utils.hpp"
#include "rebuild/markdown_text.hpp"
#include "rebuild/object_fields.hpp"
#include "rebuild/run.hpp"
#include "rebuild/values.hpp"
#include "rebuild/writer.hpp"
#include "syntax/reference_text.hpp"
#include "syntax/system_keys.hpp"
#include "unicode/unicode.hpp"

namespace zymc::rebuild {

// The result points at the key inside the map itself, so it must not outlive the map or a change
// to it. "First" means first in the map's own iteration order, whatever lines the fields stood on.
const std::string* first_field(const Json& object) {
  for (auto it = object.begin(); it != object.end(); ++it)
    if (!keys::is_system_key(it.key())) return &it.key();
  return nullptr;
}

// One child among an array's elements is enough here, whereas write_field in the writer asks that
// every element name a child before it writes the array as children. An array of three with one
// child reference therefore counts as naming children.
bool names_children(const Run& run, const Json& object, const std::string& id, const std::string& key) {
  const Json* value = member(object, key);
  if (value == nullptr) return false;
  auto target = ref_target_id(*value);
  // The target is tested before it is dereferenced. A value that is no array gives an empty list
  // from resolve_child_ref, so a lone reference to an object placed elsewhere ends as false.
  return (target && find_child_object(run, id, *target, key)) || !resolve_child_ref(*value, run, id, key).empty();
}

const std::string* syntax_word(const Json& object, const std::string& key) {
  const Json* syntax = member(object, keys::kSyntax);
  return syntax != nullptr ? text_member(*syntax, key) : nullptr;
}

const std::string* value_source(const Json& object, const std::string& key) {
  const Json* sources = member(object, keys::kValueSources);
  return sources != nullptr ? text_member(*sources, key) : nullptr;
}

namespace {

// The same text serves two readers: field_marker takes a single bullet as the field line's marker,
// and item_marks takes the text as one run of marks per item. A lone "*" satisfies both when the
// list has one item.
const std::string* kept_marks(const Json& object, const std::string& key) {
  const Json* marks = member(object, keys::kItemMarks);
  return marks != nullptr ? text_member(*marks, key) : nullptr;
}

bool is_bullet(char c) { return c == '-' || c == '*' || c == '+'; }

}  // namespace

// "*" gives '*', while "*X" or "*-" is longer than one character and falls back to '-'.
char field_marker(const Json& object, const std::string& key) {
  const std::string* marks = kept_marks(object, key);
  return marks != nullptr && marks->size() == 1 && is_bullet(marks->front()) ? marks->front() : '-';
}

// The kept text "-X*" with two items gives '-' with an upper-case box, then '*' without one. The
// same text with three items gives an empty result.
std::vector<ItemMark> item_marks(const Json& object, const std::string& key, std::size_t items) {
  std::vector<ItemMark> out;
  const std::string* marks = kept_marks(object, key);
  if (marks == nullptr) return out;
  for (const char c : *marks) {
    // A bullet starts a new item, and an 'X' changes the item just started.
    if (is_bullet(c)) {
      out.push_back({c, false});
    } else if (c == 'X' && !out.empty() && !out.back().box_upper) {
      out.back().box_upper = true;
    } else {
      // An 'X' with no bullet before it, a second 'X' in a row or another character voids the
      // whole text, because marks from a partial reading could land on the wrong items.
      return {};
    }
  }
  if (out.size() != items) out.clear();
  return out;
}

// The syntax word is tested first, so the child lookup runs just for fields without a heading
// word.
bool written_as_heading(const Run& run, const Json& object, const std::string& id, const std::string& key) {
  const std::string* word = syntax_word(object, key);
  return (word != nullptr && is_heading_syntax(*word)) || names_children(run, object, id, key);
}

std::optional<std::uint64_t> position_line(const Json& position) {
  const Json* at = member(position, "line");
  // The sign is checked before the cast: -1 turned into an unsigned number would become a huge
  // line and compare as later than real ones. A fractional number gives nothing too.
  if (at == nullptr || !at->is_number_integer() || at->get<std::int64_t>() < 0) return std::nullopt;
  return static_cast<std::uint64_t>(at->get<std::int64_t>());
}

std::optional<std::uint64_t> field_line(const Json& object, const std::string& key) {
  const Json* positions = member(object, keys::kPositions);
  const Json* position = positions != nullptr ? member(*positions, key) : nullptr;
  return position != nullptr ? position_line(*position) : std::nullopt;
}

bool stood_before_field(const Json& object, std::string_view anchor, std::string_view later) {
  const std::optional<std::uint64_t> anchor_line = field_line(object, std::string(anchor));
  const std::optional<std::uint64_t> later_line = field_line(object, std::string(later));
  return anchor_line && later_line && *anchor_line < *later_line;
}

// The result is an index into the whole comments array, so entries without content still count
// towards it. The first match wins.
std::optional<std::size_t> kept_field_line(const Json& object, const std::string& key) {
  const Json* comments = member(object, keys::kComments);
  if (comments == nullptr || !comments->is_array()) return std::nullopt;
  for (std::size_t i = 0; i < comments->size(); ++i) {
    const std::string* content = text_member((*comments)[i], "content");
    if (content == nullptr) continue;
    const std::string_view first = unicode::trim(parser::first_line(*content));
    // A comment that opens with a heading is judged as a heading alone and is not tried as a field
    // line afterwards.
    if (const std::int64_t level = opening_heading_level(first); level > 0) {
      if (declares_field(first, level, key)) return i;
      continue;
    }
    if (!first.starts_with("- ")) continue;
    const auto field = parser::match_field_line(unicode::trim(first.substr(2)));
    if (field && field->key == key) return i;
  }
  return std::nullopt;
}

std::optional<std::uint64_t> line_of(const Json& object) {
  const Json* line = member(object, keys::kLine);
  if (line == nullptr || !line->is_number_integer() || line->get<std::int64_t>() < 0) return std::nullopt;
  return static_cast<std::uint64_t>(line->get<std::int64_t>());
}

// Both signs are needed: a string value whose type entry is missing, or a "string" type on a value
// that is no string, gives false.
bool kept_as_text(const Json& object, std::string_view key) {
  const Json* value = member(object, key);
  const Json* types = member(object, keys::kTypes);
  const Json* type = types != nullptr ? member(*types, key) : nullptr;
  return value != nullptr && value->is_string() && type != nullptr && *type == Json("string");
}

bool comment_left_open(const Json& object) {
  const Json* comments = member(object, keys::kComments);
  if (comments == nullptr || !comments->is_array()) return false;
  for (const Json& entry : *comments) {
    const std::string* content = text_member(entry, "content");
    if (content == nullptr) continue;
    // Each comment is examined on its own, so an open block in an earlier one counts even when
    // later comments follow it.
    if (block_left_open_at(*content)) return true;
  }
  return false;
}

// The link is checked from the child's side: its own parent and parent field must match. A
// reference in the parent's value is not enough, so an object merely mentioned there is not taken
// for a child.
bool find_child_object(const Run& run, std::string_view parent_id, std::string_view target_id,
                       std::string_view field_key) {
  auto placed_there = [&](const Json* map) {
    if (!map->is_object()) return false;
    const std::string* parent = text_member(*map, keys::kParent);
    const std::string* parent_field = text_member(*map, keys::kParentField);
    if (parent == nullptr || parent_field == nullptr) return false;
    return syntax::reference_target(*parent) == parent_id && *parent_field == field_key;
  };
  // Of a repeated id, any of its maps may be that child (a root of the same id may come
  // last).
  const std::string target(target_id);
  // For a repeated id this answer is final, and object_by_id, which holds a single map per id, is
  // not consulted.
  if (auto repeated = run.maps_of_repeated_id.find(target); repeated != run.maps_of_repeated_id.end())
    return std::any_of(repeated->second.begin(), repeated->second.end(), placed_there);
  auto it = run.object_by_id.find(target);
  return it != run.object_by_id.end() && placed_there(it->second);
}

// Order and duplicates are kept, and elements that name no child are dropped. The result can thus
// be shorter than the array, which lets a caller compare the sizes to learn whether all elements
// were children.
std::vector<std::string> resolve_child_ref(const Json& elements, const Run& run,
                                           std::string_view parent_id, std::string_view field_key) {
  std::vector<std::string> ids;
  if (!elements.is_array()) return ids;
  for (const Json& element : elements) {
    auto id = ref_target_id(element);
    // The id is moved out after the lookup has used it; moving it earlier would leave the lookup
    // reading an emptied string.
    if (id && find_child_object(run, parent_id, *id, field_key)) ids.push_back(std::move(*id));
  }
  return ids;
}

}  // namespace zymc::rebuild
