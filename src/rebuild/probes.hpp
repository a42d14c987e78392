// Trial readings of small texts that the writer makes before it commits to a form: how a
// heading, a field line or a list reads back when parsed again. Every trial goes through
// the run's cache of readings.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "json/json.hpp"
#include "rebuild/frame.hpp"
#include "rebuild/run.hpp"

namespace zymc::rebuild {

// Whether the heading "# <label> [[<id><kind_word>]]" (or "# [[<id><kind_word>]] <label>")
// reads back with `label` as its label and `id` as its id, and, given `part`, with `part`
// after the id (": " and the kind, or the field annotation of an object heading, such as
// an object array's "[Kind]"). A heading whose text runs over lines is read underlined.
bool reads_back_as(const Run& run, const std::string& written_label, const std::string& written_id,
                   const std::string& label, const std::string& id, std::string_view kind_word = {},
                   bool annotation_first = false, std::string_view part = {});

// What a heading (its lines, hashes or underline included) reads as when a field line
// follows it: the id, local id, label and kind of its object and whether it is annotated.
std::optional<Json> heading_reading(const Run& run, const std::string& heading);

// What the heading of an element of an object array reads as under the array's heading,
// where the kind of its annotation gives way to the array's.
std::optional<Json> element_heading_reading(const Run& run, const std::string& heading, std::int64_t level);

// Whether the list `content`, alone under the heading of the list field `key`, fills
// nothing (its items hold more than a line of text each): it is kept as a comment there.
bool list_fills_no_array(const Run& run, std::string_view key, std::string_view content);

// The "- key: value" line of the inline field `key` of `object`: its value text over the
// lines the source had it on (see keys::kValueSources) where that reads back as the same
// field, else as inline_field writes it.
std::string field_line(const Run& run, const Json& object, const std::string& key, const Json& value);

// Whether the first list item written under the heading of `object` is a field line: its
// first field is not written as a heading, and the comments written before it (prose, say)
// hold no list item or heading before it.
bool opens_with_field_line(const Run& run, const Json& object, const std::string& id);

// Whether `object`, which has no field, reads back as an object without fields under a
// heading without annotation for the comments written under it: lines kept as the source
// had them (a list that names a field twice, say) open its section as field lines do.
bool comments_open_object(const Run& run, const Json& object);

// Whether the field line `line` of `key`, written after `written` and followed by its
// comments `written_comments`, would be kept with them: comments that open with a list kept
// whole as the source has it (for naming a field twice, its first item or a later one)
// join the field line's list right above them, which then names that field twice too and
// is kept whole, field lines and all. A list whose first item names a field of `object`
// again names it twice with that field's line too.
bool kept_with_field_list_after(const Run& run, const Frame& frame, const std::string& line, const std::string& key,
                                std::string_view written_comments);

// The field line `line` of `key`, written right after `written`, opens a list of its own
// with another marker when it would join a list kept as a comment right above it: a list
// naming a field twice would be kept whole with it, and items kept as the source has them
// would read back as rebuilt lines.
void keep_apart_from_kept_list(const Run& run, std::string_view written, std::string& line, const std::string& key,
                               const Json& object);

// Where the list that opens `below` ends, when it would take in the field line `line` of
// `key` written right above it: a list kept whole for naming a key twice.
std::optional<std::size_t> kept_list_taking_in(const Run& run, const std::string& line, std::string_view below,
                                               const std::string& key);

// Whether the text block `block` continued the paragraph of link reference definitions that
// ends `definitions` (a block written right above it): written right under them it reads back as
// they and itself, while after a blank line it would read back as other blocks (its first
// line, a list item or code there, continued that paragraph).
bool continues_definitions(const Run& run, std::string_view definitions, const std::string& block);

// Whether the comment `comment` continued the paragraph of link reference definitions that
// ends `definitions`, kept as the comment right before it: written right under them, the two
// read back as these two comments of an object, while after a blank line they would not
// (lines read as a table there, say).
bool comment_continues_definitions(const Run& run, std::string_view definitions, const std::string& comment);

}  // namespace zymc::rebuild
