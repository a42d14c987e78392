// Identifiers, slugs, line tables and the text patterns shared by the document parser.
//
// The patterns are hand-written matchers with the exact behaviour of their regular
// expressions (leftmost-first, Unicode \s and \w). They hold no state, so any number of
// parses may use them at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/line_table.hpp"

namespace zymc::parser {

// ---- generated ids -------------------------------------------------------------------

// One step of the id sequence: advances `state` and returns an index into
// "abcdefghijklmnopqrstuvwxyz0123456789".
char next_id_char(std::uint64_t& state);

// "object_" and six characters drawn from the sequence.
std::string random_object_id(std::uint64_t& state);

// The heading title as an id: punctuation dropped, blank and hyphen runs turned into "_",
// lower-cased, outer underscores removed. A title with nothing left draws a generated id.
std::string slugify(std::string_view text, std::uint64_t& state);

// ---- lines ---------------------------------------------------------------------------

// Offset of the first line end ("\n", "\r\n" or a lone "\r") at or after `from`, or npos.
std::size_t find_line_end(std::string_view text, std::size_t from = 0);

// Bytes of the line end at `at` (2 for "\r\n", 1 for "\n" or a lone "\r", else 0).
std::size_t line_end_size(std::string_view text, std::size_t at);

// The text up to its first line end.
std::string_view first_line(std::string_view text);

// The level of the ATX heading that opens `text` (1 to 6); 0 when it opens with none.
std::size_t opening_heading_level(std::string_view text);

// The text split at its line ends ("\n", "\r\n" or a lone "\r"), which are dropped; a
// final line end starts no empty line; an empty text has no lines.
std::vector<std::string_view> split_lines(std::string_view text);

struct TextBeforeLine {
  bool has_text = false;
  std::uint64_t first_line = 0;
};
// Whether the lines before line `n` hold anything but blanks and HTML comments (anything
// but blanks when `comments_count`), and the first of them that is not blank as written.
TextBeforeLine text_before_line(const zymc::text::LineTable& lines, std::uint64_t n,
                                bool comments_count = false);

// Lines first .. end-1 (1-based; end capped at count + 1), trailing "\r"s dropped from each,
// blank lines at both ends dropped, joined with "\n".
std::string text_between_lines(const zymc::text::LineTable& lines, std::uint64_t first,
                               std::uint64_t end);

// The slice [start, end) of `text`, or the empty text when the range is out of bounds or
// does not lie on character boundaries.
std::string_view safe_slice(std::string_view text, std::size_t start, std::size_t end);

// Trim of Unicode White_Space at both ends, as an owned string.
std::string trimmed(std::string_view s);
// Blank lines and blanks (" \t\r\n") removed at both ends, except the blanks that indent
// its first line (an indented code block there stays one).
std::string trimmed_keeping_indent(std::string_view s);

// Trim of the Markdown blanks (space, tab, line ends) at both ends, for source kept as
// written: other white space (a vertical tab, a no-break space) is text to Markdown, and
// without it a following "- key:" would read back as a field line.
std::string source_trimmed(std::string_view s);

// Appends the source of an inline construct (a link, a code span, inline HTML) to a line's
// text as its soft breaks read: each line end, with the blanks around it, as one blank.
void append_on_one_line(std::string& out, std::string_view source);

// ---- shared patterns -----------------------------------------------------------------

// A byte range [start, end) with its first capture group [group_start, group_end).
struct PatternMatch {
  std::size_t start = 0;
  std::size_t end = 0;
  std::size_t group_start = 0;
  std::size_t group_end = 0;
};

// Every double-bracket construct "[[...]]" (one inner level of single brackets allowed),
// left to right without overlap; the group is the inside.
std::vector<PatternMatch> find_annotations(std::string_view text);

// A field item "key: value" over the whole text: key and value (the rest after the colon
// and the blanks that follow it). Refuses a value that holds a line feed, and a key that
// begins with "__" (system keys are never written by items).
struct FieldLine {
  std::string_view key;
  std::string_view value;
};
std::optional<FieldLine> match_field_line(std::string_view text);
// The same form, "__" keys included: whether an item is written as a field line at all,
// whatever its key may write.
std::optional<FieldLine> match_field_form(std::string_view text);

// Where the block bar of the field line `key` ends in `item_source`, the source of a list
// item from its marker on: only the bar right after the key's own ": " ("- key: |") opens a
// block; "key: |" further on is part of the value ("- key:[key: |"), which would be lost if
// it did. Nothing when the item does not open with its marker, blanks and that text.
std::optional<std::size_t> own_block_bar_end(std::string_view item_source, std::string_view key);

// Whether an entry of a map field with the value `value` is written as a "|" block: an entry
// line is read trimmed and a lone bar on it opens a block, so a text of several lines, a
// lone bar or one ending in white space reads back only from a block.
bool map_value_needs_block(std::string_view value);

// The text begins like a field item: optional blanks, an optional "-", blanks, a key,
// blanks, ":".
bool matches_field_prefix(std::string_view text);

// An annotation (not a reference) anywhere in the text: "[[", a first character that is
// neither "#" nor "]", the rest up to the first "]", then "]]"; or a non-empty "[[...]]"
// holding single brackets, as a heading reads it, whose first character is not "#".
bool contains_anchor(std::string_view text);

// Every inline code span "`...`" (no backtick inside) removed.
std::string remove_code_spans(std::string_view text);
// Every code span replaced by as many blanks as it has bytes.
std::string blank_code_spans(std::string_view text);
// "**x**", then "*x*", then "~~x~~" replaced by their inner text, in this order.
std::string strip_emphasis_marks(std::string_view text);
// Every HTML comment "<!-- ... -->" (shortest, across lines) removed.
std::string remove_html_comments(std::string_view text);

// Indices of the code span matches, for callers that need the ranges.
std::vector<PatternMatch> find_code_spans(std::string_view text);

}  // namespace zymc::parser
