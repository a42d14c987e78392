// Protocol positions over a document text: lines cut as the loader cuts them, UTF-16
// columns, the range of the annotation that declares an id, and the windows of a line
// that a cursor can stand in (the text before it, the id or the Kind of an annotation).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "json/json.hpp"

namespace zymc::lsp {

// A stored 1-based line as a protocol line: minus one, 0 staying 0 (low 32 bits).
std::uint32_t protocol_line(std::uint64_t stored);

// The protocol line of an object's `__line` when that is a non-negative integer, else 0.
std::uint32_t object_line(const Json& object);

// Number of UTF-16 code units of a line.
std::uint32_t utf16_width(std::string_view line);

// UTF-16 column of the first `bytes` bytes of a line; a cut inside a character counts that
// character.
std::uint32_t utf16_column_at(std::string_view line, std::size_t bytes);

// The UTF-16 columns of the first "[[" + id annotation of a line (from the "[[" to just
// after the first "]]" that follows), when the id is followed by "]" or ":"; otherwise 0
// and the width of the whole line.
std::pair<std::uint32_t, std::uint32_t> anchor_columns(std::string_view line, std::string_view id);

// The lines of a text: cut at "\n", a "\r" before it dropped, no empty line after a final
// line break.
std::vector<std::string> text_lines(std::string_view text);

// Protocol line `line` of a text, when the text has it.
std::optional<std::string> text_line(std::string_view text, std::uint32_t line);

// True when the line, after leading white space, begins with "#".
bool is_heading_line(std::string_view line);

// The part of a line before the cursor: the characters whose first UTF-16 unit lies
// before `character` (a character split by the cursor is included).
std::string_view text_before(std::string_view line, std::uint32_t character);

// The id of the annotation "[[id]]" or "[[id: Kind]]" that holds the cursor, when the
// cursor stands from just after its "[[" up to its ":" (or its "]]" without a Kind).
// Only the first annotation holding the cursor is examined; one whose text begins with
// "#" (a reference) gives nothing.
std::optional<std::string> annotation_id_at(std::string_view line, std::uint32_t character);

// The Kind written after the ":" of the "[[...]]" annotation that holds the cursor
// (protocol line and UTF-16 character), when the cursor stands on that Kind or just
// after it; absent otherwise.
std::optional<std::string> kind_at_position(std::string_view text, std::uint32_t line, std::uint32_t character);

}  // namespace zymc::lsp
