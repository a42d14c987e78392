// What the writer reads of an object's map: its first field, the syntax word and line of a
// field, whether a field is written as a heading or names children, and how to access
// members of a map.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/json.hpp"
#include "rebuild/run.hpp"

namespace zymc::rebuild {

// The text of `v`; nothing when it is not a string.
inline const std::string* text_of(const Json& v) {
  return v.is_string() ? &v.get_ref<const std::string&>() : nullptr;
}

// The value under `key` of a map; nothing when `object` is not a map or lacks the key.
inline const Json* member(const Json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// The text under `key` of a map; nothing when it is missing or not a string.
inline const std::string* text_member(const Json& object, std::string_view key) {
  const Json* v = member(object, key);
  return v == nullptr ? nullptr : text_of(*v);
}

// The first field of `object`; nothing when it has none.
const std::string* first_field(const Json& object);

// Whether the field `key` of `object`, whose id is `id`, names child objects of it (one, or
// an array of them).
bool names_children(const Run& run, const Json& object, const std::string& id, const std::string& key);

// The heading-syntax word of the field `key`; nothing when it has none.
const std::string* syntax_word(const Json& object, const std::string& key);

// The value text of the field `key` as written, where the reading kept it; else nothing.
const std::string* value_source(const Json& object, const std::string& key);

// The list marker the field line of `key` was written with: "-" unless the reading kept
// another.
char field_marker(const Json& object, const std::string& key);

// The marks of the items of the list field `key` as the reading kept them (each its marker
// and whether its ticked box is written "[X]"); empty when it kept none, or not one for
// each of `items`.
struct ItemMark {
  char marker = '-';
  bool box_upper = false;
};
std::vector<ItemMark> item_marks(const Json& object, const std::string& key, std::size_t items);

// Whether the field `key` of `object` is written as a heading: a field of a heading syntax,
// or one naming child objects.
bool written_as_heading(const Run& run, const Json& object, const std::string& id, const std::string& key);

// The line that an entry of "__positions" gives; nothing when it gives none.
std::optional<std::uint64_t> position_line(const Json& position);

// The line of the field `key` in the document; nothing when it has none.
std::optional<std::uint64_t> field_line(const Json& object, const std::string& key);

// Whether a comment kept after the field `anchor` stood in the document before the field
// `later`: both fields have lines, the anchor's before the later one's (a field read after
// the anchor takes the comments that follow it).
bool stood_before_field(const Json& object, std::string_view anchor, std::string_view later);

// The comment of `object` that opens with the field line of `key`, or with a heading that
// declared it, if any: what a child heading of that name replaced, kept where the field
// stood (and kept as a comment when that heading was read, after the comments read before
// it).
std::optional<std::size_t> kept_field_line(const Json& object, const std::string& key);

// The "__line" of `object`; nothing when it has none.
std::optional<std::uint64_t> line_of(const Json& object);

// Whether the yaml or json field `key` of `object` kept its section as text (typed
// "string"): what it held did not read as data, and written back as it was, it reads as
// the same text again.
bool kept_as_text(const Json& object, std::string_view key);

// Whether a comment of `object` leaves a fenced code block or an HTML comment open: it ran
// on to the end of the document, and takes in whatever is written after it.
bool comment_left_open(const Json& object);

// True when `target_id` names a map whose parent is `parent_id` through `field_key`.
bool find_child_object(const Run& run, std::string_view parent_id, std::string_view target_id,
                       std::string_view field_key);

// The ids of the array elements that name children of `parent_id` through `field_key`.
std::vector<std::string> resolve_child_ref(const Json& elements, const Run& run,
                                           std::string_view parent_id, std::string_view field_key);

}  // namespace zymc::rebuild
