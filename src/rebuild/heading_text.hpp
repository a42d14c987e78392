// The text of an object's heading: its label and id as written (escaped where marks would
// read back as markup), its kind part, whether it needs an annotation, and the source
// heading kept where the written one would lose characters.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "json/json.hpp"
#include "rebuild/run.hpp"

namespace zymc::rebuild {

// A heading's label as written: escaped where its marks would otherwise read back as
// markup.
std::string written_label(const Run& run, const std::string& label);

// The label and the id of an annotated heading as written: as they are when
// "# <label> [[<id>]]" reads back with both, else with the inline marks of the label, the
// id or both escaped (marks of the two together can make markup, a code span say).
std::pair<std::string, std::string> written_label_and_id(const Run& run, const std::string& label,
                                                         const std::string& id);

// The same, or nothing when no escaping makes both read back (a label and an id that hold
// one backtick each read back as one code span, whatever is escaped). `kind_word` is what
// the annotation holds after the id (": Kind"), which takes part in the markup too; given
// `part`, what `kind_word` is to read back as (see reads_back_as), the form that reads it
// back as well wins (an escaped id ends a code span that would take in part of the kind).
std::optional<std::pair<std::string, std::string>> label_and_id_reading_back(const Run& run, const std::string& label,
                                                                            const std::string& id,
                                                                            std::string_view kind_word = {},
                                                                            std::string_view part = {});

// The heading `heading` (hashes or underline included, no line end) of level `level`, or
// the heading written with the text `source` its reader kept (inline marks, escapes,
// entities and heading attributes as written; underlined with `source_underline` where the
// reader kept that) when `heading` would lose some of it and the source reads back as
// `heading` does: what `reading` makes of it (nothing when it reads with an error) is the
// same. An edited label, id or kind so still wins. A source whose first annotation leaves
// the id to be drawn is tried with `own_id` written into it as well. A source holding a link that is not
// written is noted in `run` (the document's link definitions may make it read back).
// Where `heading` itself reads back with a label other than `label` (one ending in braces
// reads as heading attributes, say), the source serves when it reads back with `label`
// and the same kind. With `own_id` (the id the heading names), a source that names it wins
// over a `heading` that names another (an id holding brackets may read back from its
// source only). `added_annotation` is the annotation that `heading` ends with where the
// source had none (an id written out): the source is tried with it after it as well.
// Where `heading` reads back with a kind other than `kind` (no way of writing the kind
// reads back with the label), the source serves when it reads back with `label` and `kind`.
// With `drawn_id_kept`, a source that leaves the id to be drawn is written with `own_id`
// only where it does not read back as `heading` as it is (drawing another id, say).
std::string heading_as_written(Run& run, const std::string& heading, const std::string& source,
                               std::string_view source_underline, std::int64_t level, bool underlined,
                               const std::function<std::optional<Json>(const std::string&)>& reading,
                               const std::string* label = nullptr, std::string_view own_id = {},
                               std::string_view added_annotation = {}, const std::string* kind = nullptr,
                               bool drawn_id_kept = false);

// The label as written in "# [[<id><kind_word>]] <label>", the annotation written first, when
// that reads back with both (the label as it is, or with its closing hashes or inline marks
// escaped); nothing otherwise. The form for a label that would take the annotation after it
// for its own text.
std::optional<std::string> label_after_annotation(const Run& run, const std::string& label, const std::string& id,
                                                  std::string_view kind_word);

// What the annotation of the heading of `object` holds after its id ("" or ": Kind"): an
// empty kind keeps a child an object that would otherwise read back as a text field, and
// an object standing for its own field carries that field's annotation.
std::string kind_part(const Run& run, const Json& object, const std::string& kind, const std::string& id,
                      const std::string& display_id, bool child);

// The text that the record `record` of `object` (its field labels, or its field headings as
// written) holds for the field `key`. The reader files these records by id, on one of the
// maps of that id: a map of a repeated id without its own entry takes the entry of another
// map of its id.
const std::string* field_heading_record(const Run& run, const Json& object, const char* record, std::string_view key);

// Whether a heading annotated with the id `id` ("[[id: word]]") carries an annotation that
// is no reference (an id opening with "#" reads as one).
bool annotation_is_no_reference(std::string_view id);

// Whether a heading written in the section of `object` carries an annotation that is no
// reference: a field written as a heading ("[[key: word]]"), or a child's heading.
bool section_names_annotation(const Run& run, const Json& object, const std::string& id,
                              const std::vector<ChildRef>* children);

}  // namespace zymc::rebuild
