/*
 * Recognises Markdown block starts and ends by scanning a byte range [pos, end) of the text; no
 * state is kept between calls. Answers come back as a bool, a kind number or a small struct of
 * offsets into the text, so the caller keeps the text and cuts the pieces itself. The HTML tests
 * rest on the tag readers of the anonymous namespace, and delimiter_row judges the cells that
 * split_row cuts. The recognisers do not settle conflicts among themselves: "---" passes as both
 * underline and thematic break, and the block builder decides by the order in which it asks.
 */
#include "markdown/block_scan.hpp"

#include <algorithm>
#include <array>
#include <cctype>

namespace zymc::md::scan {

namespace {

// Written as plain ranges, so the locale plays no part and bytes of 0x80 and up (parts of UTF-8
// sequences) are not letters.
bool is_ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ascii_alnum(char c) { return is_ascii_alpha(c) || is_ascii_digit(c); }
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
// Wider than is_space_or_tab: it ends an unquoted attribute value, and a form feed there then
// makes open_tag fail, since blanks and tabs alone may separate attributes.
bool is_ws(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Case-insensitive prefix test of s at pos against a lower-case ASCII word.
bool starts_with_ci(std::string_view s, std::size_t pos, std::size_t end, std::string_view word) {
  // Needs pos <= end: the difference is unsigned and would wrap to a huge number otherwise,
  // letting the loop read past the range.
  if (end - pos < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i)
    if (lower(s[pos + i]) != word[i]) return false;
  return true;
}

// Case-insensitive search of a lower-case ASCII needle in [pos, end).
bool contains_ci(std::string_view s, std::size_t pos, std::size_t end, std::string_view needle) {
  if (end < pos || end - pos < needle.size()) return false;
  for (std::size_t i = pos; i + needle.size() <= end; ++i)
    if (starts_with_ci(s, i, end, needle)) return true;
  return false;
}

bool contains(std::string_view s, std::size_t pos, std::size_t end, std::string_view needle) {
  if (end < pos) return false;
  return s.substr(pos, end - pos).find(needle) != std::string_view::npos;
}

// Names must be in lower case, as is_block_tag lowers the name before comparing. The search is
// linear, so their order does not matter. Keep the written length in step with the list: a shorter
// list would be filled up with empty names.
constexpr std::array<std::string_view, 62> kBlockTags = {
    "address", "article", "aside", "base", "basefont", "blockquote", "body", "caption",
    "center", "col", "colgroup", "dd", "details", "dialog", "dir", "div", "dl", "dt",
    "fieldset", "figcaption", "figure", "footer", "form", "frame", "frameset", "h1", "h2",
    "h3", "h4", "h5", "h6", "head", "header", "hr", "html", "iframe", "legend", "li", "link",
    "main", "menu", "menuitem", "nav", "noframes", "ol", "optgroup", "option", "p", "param",
    "search", "section", "summary", "table", "tbody", "td", "tfoot", "th", "thead", "title",
    "tr", "track", "ul"};

bool is_block_tag(std::string_view name) {
  std::string low(name);
  for (char& c : low) c = lower(c);
  return std::find(kBlockTags.begin(), kBlockTags.end(), low) != kBlockTags.end();
}

// Reads an open tag "<name attrs... [/]>" starting at s[pos] == '<'. Returns the position
// after '>' or npos.
std::size_t open_tag(std::string_view s, std::size_t pos, std::size_t end) {
  std::size_t i = pos + 1;
  if (i >= end || !is_ascii_alpha(s[i])) return std::string_view::npos;
  while (i < end && (is_ascii_alnum(s[i]) || s[i] == '-')) ++i;
  for (;;) {
    // Remembers where the blanks before an attribute begin; i still standing here after the skip
    // means there were none.
    std::size_t ws = i;
    while (i < end && is_space_or_tab(s[i])) ++i;
    if (i >= end) return std::string_view::npos;
    if (s[i] == '>') return i + 1;
    // Tested before the white space rule, so "<br/>" passes without a blank before the slash.
    if (s[i] == '/') return (i + 1 < end && s[i + 1] == '>') ? i + 2 : std::string_view::npos;
    if (i == ws) return std::string_view::npos;  // attributes need white space before them
    char c = s[i];
    if (!(is_ascii_alpha(c) || c == '_' || c == ':')) return std::string_view::npos;
    ++i;
    while (i < end && (is_ascii_alnum(s[i]) || s[i] == '_' || s[i] == '.' || s[i] == ':' || s[i] == '-')) ++i;
    // An attribute may stand without a value. The blanks read while looking for "=" are then given
    // back, because the next round needs them as the separator: in "<a b c>" the name c would
    // otherwise be refused.
    std::size_t save = i;
    while (i < end && is_space_or_tab(s[i])) ++i;
    if (i < end && s[i] == '=') {
      ++i;
      while (i < end && is_space_or_tab(s[i])) ++i;
      if (i >= end) return std::string_view::npos;
      if (s[i] == '"' || s[i] == '\'') {
        char q = s[i++];
        while (i < end && s[i] != q) ++i;
        // The closing quote must be on the same line, as the scan ends at the line's end.
        if (i >= end) return std::string_view::npos;
        ++i;
      } else {
        std::size_t v = i;
        while (i < end && !is_ws(s[i]) && s[i] != '"' && s[i] != '\'' && s[i] != '=' && s[i] != '<' &&
               s[i] != '>' && s[i] != '`')
          ++i;
        // An "=" with nothing usable after it, as in "<a b=>", spoils the tag.
        if (i == v) return std::string_view::npos;
      }
    } else {
      i = save;
    }
  }
}

// Reads a closing tag "</name ws*>" at s[pos] == '<'.
std::size_t close_tag(std::string_view s, std::size_t pos, std::size_t end) {
  // Skips "</"; the caller has already seen the slash.
  std::size_t i = pos + 2;
  if (i >= end || !is_ascii_alpha(s[i])) return std::string_view::npos;
  while (i < end && (is_ascii_alnum(s[i]) || s[i] == '-')) ++i;
  while (i < end && is_space_or_tab(s[i])) ++i;
  if (i < end && s[i] == '>') return i + 1;
  return std::string_view::npos;
}

}  // namespace

// An empty range counts as blank, so a marker or fence that ends right at the line end passes.
bool rest_is_blank(std::string_view s, std::size_t pos, std::size_t end) {
  for (std::size_t i = pos; i < end; ++i)
    if (!is_space_or_tab(s[i])) return false;
  return true;
}

bool thematic_break(std::string_view s, std::size_t pos, std::size_t end, std::size_t* fail) {
  if (pos >= end) return false;
  char c = s[pos];
  if (c != '*' && c != '-' && c != '_') return false;
  int count = 0;
  for (std::size_t i = pos; i < end; ++i) {
    if (s[i] == c) {
      ++count;
    } else if (!is_space_or_tab(s[i])) {
      // Example: "- - a" stops at offset 4, and a scan from the second dash would meet the same
      // letter. In "- * * *" the stop is offset 2, the first star itself, so a caller that retries
      // from there still finds the break.
      if (fail) *fail = i;
      return false;
    }
  }
  if (count >= 3) return true;
  // The line holds markers and blanks alone but too few; a later start would count fewer still.
  if (fail) *fail = end;
  return false;
}

bool atx_heading(std::string_view s, std::size_t pos, std::size_t end, AtxHeading& out) {
  std::size_t i = pos;
  while (i < end && s[i] == '#') ++i;
  std::size_t level = i - pos;
  // Seven or more "#" make ordinary text, not a level 6 heading. On failure out is left as it was.
  if (level < 1 || level > 6) return false;
  if (i < end && !is_space_or_tab(s[i])) return false;
  while (i < end && is_space_or_tab(s[i])) ++i;
  out.content_start = i;
  // For "## a ##" the text starts at 3 and ends at 4. A bare "##" gives an empty range at the line
  // end and is still a heading.
  out.content_end = strip_closing_sequence(s, i, end);
  out.level = static_cast<int>(level);
  return true;
}

std::size_t strip_closing_sequence(std::string_view s, std::size_t start, std::size_t end) {
  std::size_t e = end;
  while (e > start && is_space_or_tab(s[e - 1])) --e;
  // A run of '#' preceded by a blank (or filling the text) closes the heading.
  std::size_t h = e;
  while (h > start && s[h - 1] == '#') --h;
  if (h < e) {
    // Must come before the look at s[h - 1], which would lie in front of the text here. "# ###"
    // thus becomes an empty heading, while "# a#" keeps its "#".
    if (h == start) {
      e = start;
    } else if (is_space_or_tab(s[h - 1])) {
      e = h;
      while (e > start && is_space_or_tab(s[e - 1])) --e;
    }
  }
  return e;
}

bool fence_open(std::string_view s, std::size_t pos, std::size_t end, FenceOpen& out) {
  if (pos >= end || (s[pos] != '`' && s[pos] != '~')) return false;
  char c = s[pos];
  std::size_t i = pos;
  while (i < end && s[i] == c) ++i;
  if (i - pos < 3) return false;
  std::size_t info = i;
  while (info < end && is_space_or_tab(s[info])) ++info;
  std::size_t info_end = end;
  while (info_end > info && is_space_or_tab(s[info_end - 1])) --info_end;
  // A line such as "```x```" is inline code, not an opening fence. Tildes have no such rule, so
  // their info string may hold tildes or backticks.
  if (c == '`' && contains(s, info, info_end, "`")) return false;
  out.ch = c;
  out.length = i - pos;
  out.info_start = info;
  out.info_end = info_end;
  return true;
}

bool fence_close(std::string_view s, std::size_t pos, std::size_t end, char ch,
                 std::size_t min_length) {
  std::size_t i = pos;
  while (i < end && s[i] == ch) ++i;
  if (i - pos < min_length) return false;
  return rest_is_blank(s, i, end);
}

int setext_underline(std::string_view s, std::size_t pos, std::size_t end) {
  if (pos >= end || (s[pos] != '=' && s[pos] != '-')) return 0;
  char c = s[pos];
  std::size_t i = pos;
  while (i < end && s[i] == c) ++i;
  // One character is enough, but the run must be unbroken: "- -" is refused here and "-" is taken.
  // Whether a paragraph stands above is for the caller to check.
  if (!rest_is_blank(s, i, end)) return 0;
  return c == '=' ? 1 : 2;
}

int html_block_start(std::string_view s, std::size_t pos, std::size_t end, bool allow_7) {
  if (pos >= end || s[pos] != '<') return 0;
  for (std::string_view tag : {"script", "pre", "style", "textarea"}) {
    if (starts_with_ci(s, pos + 1, end, tag)) {
      std::size_t after = pos + 1 + tag.size();
      // The name must end here, so "<prefix>" is not taken for "<pre". The test against end comes
      // first, which keeps s[after] inside the range.
      if (after == end || is_space_or_tab(s[after]) || s[after] == '>') return 1;
    }
  }
  if (starts_with_ci(s, pos, end, "<!--")) return 2;
  if (starts_with_ci(s, pos, end, "<?")) return 3;
  if (starts_with_ci(s, pos, end, "<![cdata[")) return 5;
  if (pos + 2 < end + 0 && s[pos + 1] == '!' && pos + 2 < end && is_ascii_alpha(s[pos + 2])) return 4;
  // Condition 6: a known block tag name, opening or closing.
  std::size_t i = pos + 1;
  if (i < end && s[i] == '/') ++i;
  std::size_t name = i;
  while (i < end && is_ascii_alnum(s[i])) ++i;
  // The name run stops at a hyphen, so "<div-x>" yields "div" and then fails the test of the
  // following character; it can still be kind 7.
  if (i > name && is_block_tag(s.substr(name, i - name))) {
    if (i == end || is_space_or_tab(s[i]) || s[i] == '>' ||
        (s[i] == '/' && i + 1 < end && s[i + 1] == '>'))
      return 6;
  }
  if (!allow_7) return 0;
  std::size_t after = (pos + 1 < end && s[pos + 1] == '/') ? close_tag(s, pos, end) : open_tag(s, pos, end);
  if (after == std::string_view::npos) return 0;
  // Kind 7 takes whatever tag name there is, but the complete tag must be alone on the line: "<b>"
  // qualifies, "<b>text" does not.
  return rest_is_blank(s, after, end) ? 7 : 0;
}

bool html_block_end(std::string_view s, std::size_t pos, std::size_t end, int kind) {
  switch (kind) {
    // One of the four closing tags is enough, whichever tag opened the block: "</style>" also ends
    // a block begun by "<script".
    case 1:
      return contains_ci(s, pos, end, "</script>") || contains_ci(s, pos, end, "</pre>") ||
             contains_ci(s, pos, end, "</style>") || contains_ci(s, pos, end, "</textarea>");
    case 2: return contains(s, pos, end, "-->");
    case 3: return contains(s, pos, end, "?>");
    case 4: return contains(s, pos, end, ">");
    case 5: return contains(s, pos, end, "]]>");
    // Kinds 6 and 7 have no closing mark; the block builder ends them at a blank line.
    default: return false;
  }
}

std::string html_block_close_mark(std::string_view s, std::size_t pos, int kind) {
  switch (kind) {
    case 1: {
      std::string mark = "</";
      // Collects the letters after "<", so "<PRE class" gives "</pre>". It relies on pos being at
      // the "<" of a line that html_block_start judged to be kind 1.
      for (std::size_t i = pos + 1; i < s.size() && is_ascii_alpha(s[i]); ++i)
        mark.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(s[i]))));
      return mark + ">";
    }
    case 2: return "-->";
    case 3: return "?>";
    case 4: return ">";
    case 5: return "]]>";
    default: return "";
  }
}

bool list_marker(std::string_view s, std::size_t pos, std::size_t end, ListMarker& out) {
  if (pos >= end) return false;
  char c = s[pos];
  if (c == '-' || c == '+' || c == '*') {
    // A marker at the very end of the line is accepted and begins an empty item; "-a" is text.
    if (pos + 1 < end && !is_space_or_tab(s[pos + 1])) return false;
    out.ordered = false;
    out.ch = c;
    out.number = 0;
    out.length = 1;
    return true;
  }
  std::size_t i = pos;
  std::uint64_t n = 0;
  // Nine digits at most, so n stays below 1000000000. With a tenth digit the loop stops in front
  // of it, and the delimiter test below refuses the marker.
  while (i < end && is_ascii_digit(s[i]) && i - pos < 9) {
    n = n * 10 + static_cast<std::uint64_t>(s[i] - '0');
    ++i;
  }
  if (i == pos || i >= end || (s[i] != '.' && s[i] != ')')) return false;
  if (i + 1 < end && !is_space_or_tab(s[i + 1])) return false;
  out.ordered = true;
  out.ch = s[i];
  out.number = n;
  // Digits plus delimiter: 3 for "12)". The builder adds the blanks that follow to get the
  // indentation that continues the item.
  out.length = i + 1 - pos;
  return true;
}

// Expects pos at the first non-blank byte, or a leading pipe would count as a separator. In "| a |
// b |" the cells are [1, 4) and [5, 8), with contents [2, 3) and [6, 7). At least one cell comes
// out, even for an empty row.
void split_row(std::string_view s, std::size_t pos, std::size_t end, std::vector<Cell>& cells) {
  cells.clear();
  while (end > pos && is_space_or_tab(s[end - 1])) --end;
  std::size_t i = pos;
  if (i < end && s[i] == '|') ++i;
  std::size_t cell_start = i;
  auto push = [&](std::size_t a, std::size_t b) {
    Cell c;
    c.start = a;
    c.end = b;
    std::size_t cs = a, ce = b;
    while (cs < ce && is_space_or_tab(s[cs])) ++cs;
    while (ce > cs && is_space_or_tab(s[ce - 1])) --ce;
    c.content_start = cs;
    c.content_end = ce;
    cells.push_back(c);
  };
  while (i < end) {
    // Steps over the backslash and the byte after it, so "\|" stays inside its cell. A backslash
    // as the last byte is ordinary content.
    if (s[i] == '\\' && i + 1 < end) {
      i += 2;
      continue;
    }
    if (s[i] == '|') {
      push(cell_start, i);
      cell_start = i + 1;
    }
    ++i;
  }
  // A trailing pipe closes the last cell; otherwise the rest of the line is one.
  if (cell_start < end || cells.empty()) push(cell_start, std::max(cell_start, end));
}

bool delimiter_row(std::string_view s, std::size_t pos, std::size_t end,
                   std::vector<Alignment>& aligns) {
  std::vector<Cell> cells;
  split_row(s, pos, end, cells);
  if (cells.empty()) return false;
  aligns.clear();
  for (const Cell& c : cells) {
    std::size_t a = c.content_start, b = c.content_end;
    // An empty cell, as in "|---||", spoils the whole row. The alignments gathered up to a failure
    // stay in aligns, so the caller must not use them after false.
    if (a >= b) return false;
    bool left = s[a] == ':';
    // A lone ":" counts as the left colon and not as the right one too.
    bool right = b - a >= 1 && s[b - 1] == ':' && (b - 1 > a || !left);
    if (left) ++a;
    if (right && b > a) --b;
    // At least one dash must remain between the colons: ":-:" leaves one and is centred, "::"
    // leaves none and fails.
    if (a >= b) return false;
    for (std::size_t i = a; i < b; ++i)
      if (s[i] != '-') return false;
    aligns.push_back(left && right ? Alignment::Center
                     : left       ? Alignment::Left
                     : right      ? Alignment::Right
                                  : Alignment::None);
  }
  return true;
}

bool heading_attributes(std::string_view s, std::size_t start, std::size_t end,
                        std::size_t& text_end, std::string_view& id) {
  while (end > start && is_space_or_tab(s[end - 1])) --end;
  if (end == start || s[end - 1] != '}') return false;
  // Walks back to the nearest brace, which must be an opening one; open ends up just after it. In
  // "a {b}}" the walk meets "}" first, and the text is left alone.
  std::size_t open = end - 1;
  while (open > start && s[open - 1] != '{' && s[open - 1] != '}') --open;
  if (open == start || s[open - 1] != '{') return false;
  std::size_t brace = open - 1;
  std::string_view found_id;
  std::size_t i = open;
  while (i < end - 1) {
    while (i < end - 1 && is_space_or_tab(s[i])) ++i;
    std::size_t t = i;
    while (i < end - 1 && !is_space_or_tab(s[i])) ++i;
    if (t == i) break;
    // Later ids replace earlier ones and a bare "#" is passed over. Other words, such as ".class",
    // are accepted and dropped.
    if (s[t] == '#' && i - t > 1) found_id = s.substr(t + 1, i - t - 1);
  }
  // For "Setup {#go .x}" the brace is at 6, the text ends at 5 and the id is "go". Even "{}" is
  // cut off, with an empty id, and a heading made of braces alone ends at start.
  text_end = brace;
  while (text_end > start && is_space_or_tab(s[text_end - 1])) --text_end;
  // Points into s, so the id is valid as long as the text behind s is.
  id = found_id;
  return true;
}

}  // namespace zymc::md::scan
