// Line-level recognisers for block starts: each looks at one line of the source from a
// given position (the first non-blank character after container markers) to the end of
// the line content (line ending excluded) and says whether a block begins there.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "markdown/event.hpp"

namespace zymc::md::scan {

inline bool is_space_or_tab(char c) { return c == ' ' || c == '\t'; }

// True when [pos, end) holds only blanks and tabs.
bool rest_is_blank(std::string_view s, std::size_t pos, std::size_t end);

// "***", "- - -", "___": three or more of one marker, blanks and tabs between. On
// failure `*fail` (when given) is where the scan stopped: a scan from any later marker
// before that point fails too, which keeps nested list markers from rescanning the line.
bool thematic_break(std::string_view s, std::size_t pos, std::size_t end, std::size_t* fail = nullptr);

struct AtxHeading {
  int level = 0;
  std::size_t content_start = 0;  // first byte of the heading text
  std::size_t content_end = 0;    // end of the text, closing sequence and blanks removed
};
bool atx_heading(std::string_view s, std::size_t pos, std::size_t end, AtxHeading& out);
// The end of an ATX heading's text in [start, end) once the optional closing sequence of
// "#" and the blanks around it are taken off.
std::size_t strip_closing_sequence(std::string_view s, std::size_t start, std::size_t end);

struct FenceOpen {
  char ch = '`';
  std::size_t length = 0;
  std::size_t info_start = 0;  // info string, trimmed
  std::size_t info_end = 0;
};
bool fence_open(std::string_view s, std::size_t pos, std::size_t end, FenceOpen& out);
// A closing fence of at least `min_length` characters `ch` followed only by blanks.
bool fence_close(std::string_view s, std::size_t pos, std::size_t end, char ch,
                 std::size_t min_length);

// Fenced code across the lines of a text: a fence opens at a line of three or more
// backticks or tildes (backticks with no backtick after them) and closes at a line of at
// least as many of the same character and nothing else; indented four blanks or more, a
// line is neither.
struct LineFences {
  char ch = 0;
  std::size_t length = 0;
  bool open() const { return ch != 0; }
  // Whether `line` (carriage returns at its end aside) opens or closes a fence; the state
  // follows it.
  bool step(std::string_view line) {
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::size_t indent = std::min(line.find_first_not_of(' '), line.size());
    if (indent >= 4) return false;
    if (open()) {
      if (!fence_close(line, indent, line.size(), ch, length)) return false;
      ch = 0;
      return true;
    }
    FenceOpen fence;
    if (!fence_open(line, indent, line.size(), fence)) return false;
    ch = fence.ch;
    length = fence.length;
    return true;
  }
};

// 1 for "=" underlines, 2 for "-" underlines, 0 when the line is no setext underline.
int setext_underline(std::string_view s, std::size_t pos, std::size_t end);

// HTML block start conditions 1 to 7; 0 when none applies. Condition 7 is tested only
// when `allow_7` (it cannot interrupt a paragraph).
int html_block_start(std::string_view s, std::size_t pos, std::size_t end, bool allow_7);
// Whether the line [pos, end) satisfies the end condition of an HTML block of `kind` 1..5.
bool html_block_end(std::string_view s, std::size_t pos, std::size_t end, int kind);

// The mark that closes an HTML block of `kind` 1 to 5 opened at `pos` of `s`: the closing
// tag of "<script", "<pre", "<style" or "<textarea" (in lower case), "-->", "?>", ">" or "]]>".
std::string html_block_close_mark(std::string_view s, std::size_t pos, int kind);

// HTML blocks across the lines of a text that only a closing mark ends (kinds 1 to 5, a
// comment "<!--" running to "-->", say): such a block opens at a line indented less than
// four blanks and runs over blank lines up to the line holding its mark.
struct LineHtml {
  int kind = 0;
  std::string close;  // the mark that ends the open block
  bool open() const { return kind != 0; }
  // Whether `line` (blanks and carriage returns at its end aside) belongs to such a block:
  // one that is open, or one that it opens; the state follows it.
  bool step(std::string_view line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
      line.remove_suffix(1);
    if (open()) {
      if (html_block_end(line, 0, line.size(), kind)) *this = LineHtml{};
      return true;
    }
    const std::size_t indent = std::min(line.find_first_not_of(' '), line.size());
    if (indent >= 4) return false;
    const int opened = html_block_start(line, indent, line.size(), false);
    if (opened < 1 || opened > 5) return false;
    if (!html_block_end(line, 0, line.size(), opened)) {
      kind = opened;
      close = html_block_close_mark(line, indent, opened);
    }
    return true;
  }
};

struct ListMarker {
  bool ordered = false;
  char ch = '-';         // bullet character, or the delimiter "." / ")" of ordered lists
  std::uint64_t number = 0;
  std::size_t length = 0;  // bytes of the marker itself
};
bool list_marker(std::string_view s, std::size_t pos, std::size_t end, ListMarker& out);

// Table rows: the cells of one row, each the byte range between its pipes (untrimmed)
// and its trimmed content.
struct Cell {
  std::size_t start = 0;
  std::size_t end = 0;
  std::size_t content_start = 0;
  std::size_t content_end = 0;
};
void split_row(std::string_view s, std::size_t pos, std::size_t end, std::vector<Cell>& cells);
// Parses a delimiter row ("| :-- | --: |"); fills the alignments on success.
bool delimiter_row(std::string_view s, std::size_t pos, std::size_t end,
                   std::vector<Alignment>& aligns);

// "{#id .class}" at the very end of a heading's text. On success `text_end` is where the
// heading text ends (blanks before the brace removed) and `id` the last "#id" given.
bool heading_attributes(std::string_view s, std::size_t start, std::size_t end,
                        std::size_t& text_end, std::string_view& id);

}  // namespace zymc::md::scan
