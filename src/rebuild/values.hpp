// Value texts of the rebuild writer: field values and table cells, reference lists,
// YAML lines, heading labels made from field keys, and the system-key test.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>
#include <string_view>

#include "json/json.hpp"

namespace zymc::rebuild {

// The text of a value after "key: " on a field line or in a table cell. `inside_array`
// is set for the elements of a bracketed array. Text values are quoted where they would
// otherwise read back as another value (a number, a boolean, null, an array, a list of
// references, or a string without its outer blanks).
std::string format_scalar(const Json& value, bool inside_array);

// The text of a field value after "key: ": `source`, the value text as written that the
// reading kept (where it spells a number otherwise than printed), when it is one line that
// still reads back as the very value; else the value as format_scalar writes it.
std::string field_value_text(const Json& value, const std::string* source);

// The number elements of the array `value` as `source`, its value text as written, spells
// them (one text per element, empty for an element it does not spell so, or none at all
// when `source` is no array of as many items).
std::vector<std::string> element_spellings(const Json& value, const std::string* source);

// The text of one element of an array written across several lines ("key: [" followed
// by one element per line): the plain field-value text, quoted where the element would
// not read back as one and the same item. The `last` element may leave a quote open.
std::string format_array_line_element(const Json& value, bool last);

// The comma form of a list of references: the texts joined with ", ", any other element
// as the empty text. A value that is not an array is written as format_scalar gives it.
std::string join_comma(const Json& value);

// The lines of one entry of an embedded YAML block at `depth` (two blanks per level).
std::string write_yaml_value(std::string_view key, const Json& value, std::size_t depth);

// The content of an embedded YAML block holding `value`: the entries of a map, the
// items of a list, or a single scalar.
std::string write_yaml_document(const Json& value);

// The heading label of a field key: "_" as blanks, words split at white space, each
// word capitalized, joined by one blank.
std::string humanize_key(std::string_view key);

// `word` with its first character replaced by its full upper-case mapping.
std::string capitalize_word(std::string_view word);

// A reference text is "[[#" + id + "]]" (at least five bytes); gives the id.
std::optional<std::string> ref_target_id(const Json& value);

}  // namespace zymc::rebuild
