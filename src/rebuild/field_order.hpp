// The order fields and comments are written in: the field lines written ahead of a list
// field or an object array, the children held back past later fields, and which field
// each comment follows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/json.hpp"
#include "rebuild/frame.hpp"
#include "rebuild/run.hpp"

namespace zymc::rebuild {

// True when a comment kept after the field `anchor` would, written there, read back as
// part of the field: an indented block continues the item of a field line (or the last
// item of a list field), and an item of a list field joins that list (unless the list
// field is empty and the list fills nothing). Such a comment is written with the
// object's own comments instead, where it reads back as it is.
bool joins_field_lines(const Run& run, const Json& object, const std::string* anchor, std::string_view content);

// Whether the child that the field `anchor` names is written after the field `later`: held
// back past it (see child_after_heading_fields), or waiting for the field lines under
// `later`, an object array without elements right after `anchor`, which read back as the
// object's only while that heading is open.
bool child_after_field(const Run& run, const Json& object, const std::string& id, const std::string& anchor,
                       const std::string& later, std::int64_t field_level);

// Whether the child that the field `field` names is written after the fields written as
// headings that follow the field, as its heading stood after theirs, when one of them keeps
// a comment opening with a heading deeper than `field_level`: written after the child, that
// field's heading could not go down to that heading's level (the child's section would take
// it), and the heading would no longer read back as the one that ended the field's section.
// The field line the child replaced is kept where the field stood, so that line, not the
// child's heading, keeps the field's place. So is any child, of a repeated id too, written
// under an object array declared on the object's own heading while the heading of another
// object array of the object comes later: before that heading, its heading would read back
// as an element of the first array.
// So is a child whose heading stood after the child of a later field (it took the place of
// an earlier field of its name, which kept its place among the fields): at its field's place
// it would come first, and the field kept before it would read back as another's. For such
// a child, and for one under an object array on the object's own heading whose heading
// stood after that of the later array it goes past, `until` (when given) is set to the
// line its heading stood at: it waits only for the later fields that stood before that
// line (see Frame::waiting_children).
bool child_after_heading_fields(const Run& run, const Json& object, const std::string& id,
                                Json::const_iterator field, std::int64_t field_level,
                                std::optional<std::uint64_t>* until = nullptr);

// The line the field `field` of `object` stood at: that of the heading of the child object
// it names (of a repeated id, its last map's), else its own field line; nothing when that
// is not known.
std::optional<std::uint64_t> field_stood_at(const Run& run, const Json& object, const std::string& id,
                                            Json::const_iterator field);

// The field of `object` that a comment opening with an annotated heading names again
// (a heading that repeated a field's name); nothing when it names none, a field written
// as a child object, which takes the place of what it names, or an object array without
// elements declared on the object's own heading.
const std::string* field_named_by_comment(const Run& run, const Json& object, const std::string& id,
                                          std::string_view comment);

// Whether the object array declared on the own heading of the object of `id` is still open
// at the field `field`: the heading of no other object array of the object comes before it
// (that heading ends it). While it is open, a plain heading in the object's section outside
// every field's reads back as its element.
bool own_array_open_at(const Json& object, const std::string& id, Json::const_iterator field);

// Whether the field `later` comes after `anchor` ("__self" comes before every field).
bool field_after(const Json& object, const std::string& anchor, const std::string& later);

// The field lines that follow the field `list` (a list field, or an object array) up to
// the next field written as a heading or naming children. Written after it, they would
// read back as items of the list or as fields of the array's last element, so they are
// written ahead of it.
std::vector<Json::const_iterator> fields_ahead_of(const Run& run, const Frame& frame, Json::const_iterator list);

// The field lines after an object array with elements that a paragraph kept after the
// array keeps where they are (see fields_ahead_of): in the source they stood before the
// first element's heading, where they read back as the object's fields; after the
// elements they would read back as the last element's. None when a comment of theirs
// holds a heading, which would end the array or open an element there.
std::vector<Json::const_iterator> fields_before_elements(const Run& run, const Frame& frame,
                                                         Json::const_iterator array);

// Whether the field line `field` is written before the heading of the field `named`: ahead
// of it, a list field, or ahead of the list field or object array that the fields written
// as headings from `named` on lead up to. (Under the heading of an object array without
// elements a heading naming a field keeps them in place: one naming an object array
// counts none.)
bool written_ahead_of(const Run& run, const Frame& frame, const std::string& field, const std::string& named);

// The field lines and their comments, written ahead of their place (see fields_ahead_of),
// right after `written` when that is known. A fence left open by a comment ran on to the
// end of the document, which it no longer stands at: it is closed. A comment that leaves
// another block open (an HTML comment) is held back in the frame instead, to follow all
// else written for the object: written here, it would be moved to the end of the text and
// leave its blank lines behind, where the text read back has none.
std::string written_ahead(const Run& run, Frame& frame, const std::vector<Json::const_iterator>& fields,
                          std::optional<std::string_view> written = std::nullopt);

// Field lines after an object array with elements are written ahead of it (after the
// elements they would read back as the last element's), or under its heading when a
// paragraph kept after the array keeps them there. A comment of theirs that opens
// with a heading stood after the elements, which that heading ended (an open fence after
// it would take in all that follows): from the first such comment on, their comments are
// the array's, written after its elements.
void follow_elements_from_heading(const Run& run, Frame& frame);

// The field lines written ahead of the next list field or object array at or after `from`
// (see fields_ahead_of), when no field line comes before it; `behind_heading_field` tells
// whether a field written as a heading comes before it, whose section would take them
// (so would a comment that opens a heading). Either way they are written before that.
struct FieldsAhead {
  std::vector<Json::const_iterator> fields;
  bool behind_heading_field = false;
};
FieldsAhead fields_ahead_of_next(const Run& run, const Frame& frame, Json::const_iterator from);

// Whether the last comment placed after the field `anchor` so far ends the field line's
// list: its last block stands at the margin and is no list item.
bool after_paragraph(const Frame& frame, const std::string& anchor);

// The object array without elements that follows the field line `anchor` when `comment`
// opens with a field line; nothing otherwise.
const std::string* empty_object_array_after(const Run& run, const Frame& frame, const std::string& anchor,
                                            std::string_view comment);

// The first line after `from` where a field of the frame's object or a child of it stands
// (the maps of `skipped` left out, and with `unwritten` the children written already);
// nothing when none does.
std::optional<std::uint64_t> next_line_in_object(const Run& run, const Frame& frame, std::uint64_t from,
                                                 const std::string* skipped, bool unwritten = false);

// The maps of the repeated id `target` that the field of the frame's object naming it
// writes at its place: the first of them not written yet, and those that follow it in the
// document before anything else of the object (a field line or another child not written
// yet), as they stood. Left to the children written after the fields, a later map would
// follow the object's next children. None when the id is not repeated or its maps have no
// lines.
std::vector<const Json*> maps_at_field(const Run& run, const Frame& frame, const std::string& target);

// The position among the frame's fields (from the first) of the last one written as a field
// line: neither a field written as a heading nor one that names child objects. Taken once
// when the fields are opened, as the writing of one object changes none of that.
std::optional<std::size_t> last_field_line(const Run& run, const Frame& frame);

// Whether a field after the frame's cursor is written as a field line.
bool inline_field_follows(const Run& run, const Frame& frame);

// Whether the next field after `field` not written yet is written as a field line.
bool field_line_after(const Run& run, const Frame& frame, Json::const_iterator field);

// Whether the next field after the frame's cursor not written yet is written as a field line.
bool field_line_after(const Run& run, const Frame& frame);

// Whether the field under the frame's cursor, or a field written as a heading after it with
// only such fields between, is an object array without elements that field lines follow,
// written under its heading. (No child comes between.)
bool empty_object_array_over_field_lines(const Run& run, const Frame& frame);

// The comments kept after the field `key` of the frame's object; none when it has none.
const std::vector<std::string>& comments_of(const Frame& frame, const std::string& key);

// The elements after the frame's object (itself an element of an object array, with
// "headers" syntax) in that array that stood before its object array field `key`: the
// field's heading came after them in its section and ended theirs. Written after that
// heading, they would read back in no array, since declaring it closes the one around
// them; written before it, one level below the object (children of a parent at level L
// stand at L + 2), they are elements again. Each with its map: of a repeated id, the one
// its place stands for (an id goes ahead only with every map of it not written yet).
std::vector<ChildRef> elements_before_field(const Run& run, const Frame& frame, const std::string& key);

}  // namespace zymc::rebuild
