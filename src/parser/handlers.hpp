// The handlers of the event walk: what each Markdown block or inline event does to the
// parse state when the walk meets its start or its end.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "markdown/event.hpp"

namespace zymc::parser {

struct ParseState;

void handle_block_start(ParseState& st, const md::Event& e);
bool nested_block_test(ParseState& st, const md::Event& e);
void handle_inline_event(ParseState& st, const md::Event& e);
void handle_inline_end(ParseState& st, const md::Event& e);
void handle_paragraph_end(ParseState& st, const md::Event& e);
// Link reference definitions (which make no events) that start before `before` and stand
// in an object's body or in text outside objects are read as a paragraph of their source.
void keep_definitions(ParseState& st, std::size_t before);
// Passes over the definitions that start before `before` (kept with a stretch of source).
void skip_definitions(ParseState& st, std::size_t before);
void handle_heading_end(ParseState& st);
void handle_item_end(ParseState& st, const md::Event& e);
// The open item as a Markdown list line at its list's depth: indent, marker and `text`,
// with the blanks after the marker as the source has them where they keep its meaning
// (`sub_items_follow`: the lines of a nested list, indented three blanks a level, follow).
std::string item_line(const ParseState& st, std::string_view text, bool sub_items_follow);
// A nested list begins in an item with no text of its own: when the item is to be kept
// as an item line, its marker line goes in now, before the lines of its sub-items.
void record_marker_line(ParseState& st);
// A block that the open item's text does not hold (a heading, a rule, an HTML block) was
// passed over: one that opens a top-level item makes that item its source.
void note_item_opening_block(ParseState& st);
void handle_list_end(ParseState& st, const md::Event& e);
void handle_code_block_end(ParseState& st, const md::Event& e);
// The source of a code block that runs from `start` to `end`, as it reads back as the same
// block: a fenced block trimmed, an indented one from the start of its first code line
// (its indentation is what makes it code) without blank lines before it.
std::string code_block_source(const ParseState& st, std::size_t start, std::size_t end, bool fenced);
void handle_quote_end(ParseState& st, const md::Event& e);
void handle_rule(ParseState& st, const md::Event& e);
// An HTML block is kept as written, like a rule: a comment of the object being filled.
void handle_html_block_end(ParseState& st, const md::Event& e);
// The start of a table, and the ends of table cells, rows, the header and the table itself.
void start_table(ParseState& st, const md::Event& e);
void handle_table_part_end(ParseState& st, const md::Event& e);

}  // namespace zymc::parser
