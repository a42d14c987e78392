// Pure predicates over Markdown text and the escapes the writer applies to kept text:
// where headings, fences, list items and paragraphs open, and how a comment or a field
// line is written so that it reads back as itself.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/json.hpp"
#include "markdown/block_scan.hpp"
#include "parser/header.hpp"

namespace zymc::rebuild {

// Whether `s` ends with a blank line.
bool ends_with_blank_line(const std::string& s);

// ASCII marks that a reader may take for inline syntax in a heading's text.
inline constexpr std::string_view kInlineMarks = "\\`*_<[]!&~";

// `text` with a backslash written before each character at which `escape(text, at)` holds.
template <class Escape>
std::string with_backslashes_where(std::string_view text, Escape escape) {
  std::string escaped;
  escaped.reserve(text.size() + 8);
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (escape(text, at)) escaped.push_back('\\');
    escaped.push_back(text[at]);
  }
  return escaped;
}

// `text` with each of its inline marks escaped.
std::string with_marks_escaped(const std::string& text);

// `text` with each "&" escaped that opens a character reference ("&amp;", "&#38;"): as
// it is, the reference would read back as the character it names.
std::string with_references_escaped(std::string_view text);

// `text` ending a heading line, with the first of the hashes that end it escaped when a
// blank (or nothing) stands before them: a reader takes them for the heading's closing
// sequence and drops them.
std::string with_closing_hashes_escaped(std::string text);

// The heading line `heading` of `level` (its hashes, a blank and its text) underlined
// instead, when its text runs over lines (a code span of an underlined heading keeps its
// line break, in a kind say) and the level has an underline (1 or 2): a "#" heading ends at
// its line, and the rest would read back as a paragraph. Nothing otherwise.
std::optional<std::string> underlined_over_lines(std::string_view heading, std::int64_t level);

// The blocks of a field's item, kept as a comment after the field, with the marker of each
// line that would open a list item or a heading there escaped: written as they are, they
// would read back as fields or objects instead of the comment; so is a line of "-" or "="
// under a text line (a heading underline). Lines of fenced or indented code stay as they
// are, and so are those of an HTML block that runs to a closing mark ("<!--" to "-->"). The
// one to three blanks before a block are dropped, as a reader drops them: kept,
// they would no longer set the block inside an item whose marker is now escaped; so are
// those of a line of blanks.
std::string with_block_starts_escaped(std::string_view content);

// True when `content` opens with a list item ("-", "+" or "*", or a number with "." or ")",
// then a blank or the end of the line) that is not a field line.
bool opens_with_item_line(std::string_view content);

// A comment with each lone carriage return written as a line feed: a reader ends a line
// there as at a line feed, but the lines of a list item's text read back joined by a line
// feed.
std::string with_lone_returns_as_feeds(const std::string& content);

// An object's own comment may hold a list of one-line field items naming none of its fields
// (what a list with an error left of its items): written as they are under the object's
// heading, they would read back as its fields. Their markers are escaped; where other items
// stand beside them, a blank line parts the two, as the lines then read back. What follows
// a heading of the comment is no field list, and a list naming a field twice is kept whole
// (an item that opens with a quote names the field of the quote's line, as a reader has it).
std::string with_new_field_items_escaped(const std::string& content, const Json& object);

// Whether `comment`, kept in a list field's section, ends the reading of the list there: a
// paragraph or a heading outside every list and quote does; a code block, a quote or an
// HTML block does not.
bool ends_list_reading(const std::string& comment);

// Whether a line of `text` outside fenced code and HTML comments opens a heading, whose
// section would take the field lines written after it.
bool holds_heading(std::string_view text);

// The last block of `text`: what follows its last blank line.
std::string_view last_block(std::string_view text);

// Whether `block` opens with a list item marker (a field line too).
bool opens_with_item_marker(std::string_view block);

// Whether `block` is one paragraph of plain lines, after which a field line reads back
// as a field: no line opens another block or underlines the text as a heading. (Later
// lines may stand indented: they continue the paragraph.)
bool plain_paragraph(std::string_view block);

// Whether `line` opens a list item of the marker "-".
bool dash_item_line(std::string_view line);

// Whether the items of a list kept as a comment, written last in `written`, read back
// otherwise once a field line written right after them with their marker joins their list:
// the reader then rebuilds them as lines of their own ("-" for "- ", "- x" for "-\tx"), with
// a blank line between two after a field of the object (`fields_before`) and none before
// any, where the end of their list kept them as the source has them. Only items of one line
// each are judged; a field line above them is of their list, but no part of them.
bool kept_items_read_otherwise(std::string_view written, bool fields_before);

// Comments as written after a field line, each on lines of its own; a blank line follows
// the last when it would take in the line under it.
std::string inline_comments(const std::vector<std::string>& comments);

// The "- key: ..." form of a field that is not written as a heading, with the list marker
// `marker` in place of "-". `source` is the value text kept as written, if any (see
// field_value_text).
std::string inline_field(std::string_view key, const Json& value, const std::string* word,
                         const std::string* source, char marker);

// `comment` with a fenced code block that it leaves open (one that ran on to the end of the
// document) closed after it. Fences inside a quote or a list item end with them.
std::string with_open_fence_closed(const std::string& comment);

// The fenced code blocks and HTML comments of a text, line by line (those outside quotes
// and list items): one that nothing closes runs on to the end of the document.
struct OpenBlocks {
  md::scan::LineFences fences;
  bool in_comment = false;

  bool open() const { return fences.open() || in_comment; }
  // Whether `line` opens a block; the state follows it.
  bool step(std::string_view line);
};

// Where the line starts that opens a fenced code block or an HTML comment `text` leaves
// open (one that ran on to the end of the document and takes in whatever follows it);
// nothing when every block of it is closed.
std::optional<std::size_t> block_left_open_at(const std::string& text);

// Whether every non-blank character of `source` is in `written`, in order.
bool keeps_characters(std::string_view source, std::string_view written);

// Whether the first block of `text` is a table.
bool opens_with_table(std::string_view text);

// The level of the ATX heading that opens `text`; 0 when it opens with none.
std::int64_t opening_heading_level(std::string_view text);

// What the ATX heading line `line` of level `level` reads as (its annotation, label, ...).
parser::HeadingInfo heading_line_info(std::string_view line, std::int64_t level);

// Whether `text` holds an annotation as the test for annotations in a section finds one
// (code spans aside).
bool holds_annotation(std::string_view text);

// Whether the heading line `line` of `level` carries an annotation as the heading reads it,
// an empty one too (double brackets around what no annotation holds, "[[a{[b]]", are text).
bool annotated_heading(std::string_view line, std::int64_t level);

// Whether the heading line `line` of `level` declares the field `key` ("[[key: type]]").
bool declares_field(std::string_view line, std::int64_t level, std::string_view key);

// Whether `comment` opens with a heading of `level` that has a section of its own (more
// than its line) and carries no annotation, not even an empty one that gives it an id: a
// plain heading that closed a list field at the list heading's level.
bool plain_heading_over_section(std::string_view comment, std::int64_t level);

// Whether the heading line `line` of `level`, kept after the field `anchor`, names a field
// that `object` has (or a system key) with an annotation that would declare a field: such
// a heading cannot give the object that field again, and is kept as text with its section.
// Not a field read after the heading (see stood_before_field), which it does not repeat.
bool names_field_again(std::string_view line, std::int64_t level, const Json& object, std::string_view anchor);

// Whether `comment`, kept after the list field `list` of `object`, opens with a heading of `level`
// that reads back as kept with its section when the list's heading stands at that level: a
// plain heading over a section (see plain_heading_over_section), or one that names a field
// again (see names_field_again; deeper than the list's heading, it would stand in the
// list's section).
bool heading_kept_at_list_level(std::string_view comment, std::int64_t level, const Json& object,
                                std::string_view list);

// The level of the shallowest heading that a line of `text` outside fenced code opens, or
// that underlines a paragraph; 0 when none does. A heading inside a list item is the item's
// own, and one that declares the object array `array` (when given) again opens nothing
// either: the reader keeps it as a comment where that array is open.
std::int64_t shallowest_heading(std::string_view text, std::string_view array = {});

// The shallower of two heading levels, where 0 stands for no heading.
inline std::int64_t shallower_heading(std::int64_t a, std::int64_t b) { return a == 0 || (b != 0 && b < a) ? b : a; }

// The level of the heading that opens `text`: a "#" heading, or paragraph lines underlined
// with "=" or "-" (link reference definitions opening the paragraph are none of its text);
// 0 when it opens with something else.
std::int64_t opening_block_heading_level(std::string_view text);

}  // namespace zymc::rebuild
