// Fields written with heading syntax: "array", "json" and "yaml" fields that stay open
// while their section is read, "map" fields read at once, object arrays and their
// elements, and the embedded YAML or JSON block that fills an open field.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "parser/header.hpp"
#include "parser/state.hpp"

namespace zymc::parser {

// ---- open heading fields ----

// A heading ends while a field is open: a deeper heading is swallowed by the field (true),
// a heading at the field's level or higher closes it and goes on (false).
bool advance_pending_field(ParseState& st);

// The first heading after a table that filled an object array: a deeper heading without
// a field type is reported as mixing elements into the array. Always forgets the table.
void check_table_array(ParseState& st, const HeadingInfo& info);

// Files an empty stand-in map for the parent when `objects` holds nothing under its id.
void ensure_parent_entry(ParseState& st, const std::string& parent_id);

// The inner object under `key` of a finished object's map, created empty when absent;
// null when the key holds something else.
Json* inner_object(Json& map, const char* key);

// A "yaml" or "json" field whose section read as text keeps the field type its heading
// named, so that the heading is written back as it was.
void keep_annotated_type(ParseState& st, const PendingField& p);

// Opens an "array", "json" or "yaml" field of the parent; the heading is consumed.
void open_heading_field(ParseState& st, const HeadingInfo& info, const std::string& parent_id);

// Whether the open field belongs to the object being filled, which then receives
// everything written into the field.
bool pending_owner_is_current(const ParseState& st);

// ---- object arrays ----

// A heading that declares an object array; the heading is consumed.
void declare_object_array(ParseState& st, const HeadingInfo& info,
                          const std::optional<std::string>& parent_id);

// A heading while an object array is open: deeper headings become elements (true,
// consumed); headings at the declaring level or higher close the array.
bool check_array_context(ParseState& st, const HeadingInfo& info);

// ---- map fields ----

// Reads the section of a "map" heading into one object of strings. Returns the event
// index at which the walk resumes (the end of the section).
std::size_t capture_map_field(ParseState& st, const HeadingInfo& info,
                              const std::string& parent_id, std::size_t end_index);

// ---- embedded blocks ----

// A code block ends while a heading field is open; `fenced` is the block as fenced text,
// `block_end` the end of its source range.
void code_block_into_pending_field(ParseState& st, const std::string& fenced,
                                   std::size_t block_end);

}  // namespace zymc::parser
