#include "parser/utils.hpp"

#include <algorithm>
#include <cstring>

#include "syntax/system_keys.hpp"
#include "unicode/unicode.hpp"

namespace zymc::parser {

namespace {

constexpr std::string_view kIdAlphabet = "abcdefghijklmnopqrstuvwxyz0123456789";

bool is_key_start(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
bool is_key_char(char c) { return is_key_start(c) || (c >= '0' && c <= '9'); }

// Byte length of the Unicode white space character at `pos`, 0 when there is none.
std::size_t white_space_at(std::string_view s, std::size_t pos) {
  if (pos >= s.size()) return 0;
  std::size_t len = 0;
  char32_t cp = unicode::decode(s, pos, len);
  return unicode::is_white_space(cp) ? len : 0;
}

std::size_t skip_white_space(std::string_view s, std::size_t pos) {
  while (std::size_t len = white_space_at(s, pos)) pos += len;
  return pos;
}

// For every position p, the position of the first "]" at or after p (npos when none).
std::vector<std::size_t> next_close_table(std::string_view s) {
  std::vector<std::size_t> next(s.size() + 1, std::string_view::npos);
  for (std::size_t i = s.size(); i-- > 0;) next[i] = s[i] == ']' ? i : next[i + 1];
  return next;
}

// Replaces every match of a "<open>([^<mark>]*)<close>" pattern (open and close are the
// mark repeated `width` times) by its group.
std::string replace_delimited(std::string_view text, char mark, std::size_t width) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  auto is_run = [&](std::size_t at) {
    if (at + width > text.size()) return false;
    for (std::size_t k = 0; k < width; ++k)
      if (text[at + k] != mark) return false;
    return true;
  };
  while (i < text.size()) {
    if (is_run(i)) {
      std::size_t inner = i + width;
      std::size_t next = text.find(mark, inner);
      if (next != std::string_view::npos && is_run(next)) {
        out.append(text.substr(inner, next - inner));
        i = next + width;
        continue;
      }
    }
    out.push_back(text[i]);
    ++i;
  }
  return out;
}

}  // namespace

char next_id_char(std::uint64_t& state) {
  state = (state * 1664525ULL + 1013904223ULL) & 0xFFFFFFFFULL;
  double x = static_cast<double>(state) * (1.0 / 4294967296.0);
  x = x * 36.0;
  auto index = static_cast<std::size_t>(x);
  if (index > 35) index = 35;
  return kIdAlphabet[index];
}

std::string random_object_id(std::uint64_t& state) {
  std::string id = "object_";
  for (int i = 0; i < 6; ++i) id.push_back(next_id_char(state));
  return id;
}

std::string slugify(std::string_view text, std::uint64_t& state) {
  // Keep word characters, white space and hyphens; each run of white space and hyphens
  // becomes one underscore.
  std::string kept;
  bool in_separator = false;
  for (std::size_t pos = 0; pos < text.size();) {
    std::size_t len = 0;
    char32_t cp = unicode::decode(text, pos, len);
    bool separator = cp == U'-' || unicode::is_white_space(cp);
    if (separator) {
      if (!in_separator) kept.push_back('_');
      in_separator = true;
    } else if (unicode::is_word(cp)) {
      kept.append(text.substr(pos, len));
      in_separator = false;
    }
    // Anything else is dropped without ending a separator run: "a - b" and "a -, b"
    // both give one underscore, as removing first and collapsing second does.
    pos += len;
  }
  std::string lower = unicode::to_lower(kept);
  std::size_t first = lower.find_first_not_of('_');
  if (first == std::string::npos) return random_object_id(state);
  std::size_t last = lower.find_last_not_of('_');
  return lower.substr(first, last - first + 1);
}

std::size_t find_line_end(std::string_view text, std::size_t from) {
  // The next "\n" first, then a "\r" before it: two memchr scans instead of a test of
  // every byte against both.
  if (from >= text.size()) return std::string_view::npos;
  const char* data = text.data();
  const void* lf = std::memchr(data + from, '\n', text.size() - from);
  const std::size_t nl = lf == nullptr ? text.size() : static_cast<std::size_t>(static_cast<const char*>(lf) - data);
  const void* cr = std::memchr(data + from, '\r', nl - from);
  if (cr != nullptr) return static_cast<std::size_t>(static_cast<const char*>(cr) - data);
  return lf == nullptr ? std::string_view::npos : nl;
}

std::size_t line_end_size(std::string_view text, std::size_t at) {
  if (at >= text.size()) return 0;
  if (text[at] == '\r') return at + 1 < text.size() && text[at + 1] == '\n' ? 2 : 1;
  return text[at] == '\n' ? 1 : 0;
}

std::string_view first_line(std::string_view text) { return text.substr(0, find_line_end(text)); }

std::size_t opening_heading_level(std::string_view text) {
  const std::size_t indent = text.find_first_not_of(' ');
  if (indent == std::string_view::npos || indent > 3) return 0;
  std::size_t hashes = text.find_first_not_of('#', indent);
  if (hashes == std::string_view::npos) hashes = text.size();
  const std::size_t level = hashes - indent;
  if (level < 1 || level > 6) return 0;
  if (hashes < text.size() && text[hashes] != ' ' && text[hashes] != '\t' && text[hashes] != '\n' &&
      text[hashes] != '\r')
    return 0;
  return level;
}

std::vector<std::string_view> split_lines(std::string_view text) {
  const zymc::text::LineTable table(text);
  std::vector<std::string_view> lines;
  lines.reserve(table.size());
  for (std::size_t i = 0; i < table.size(); ++i) lines.push_back(table[i]);
  return lines;
}

namespace {

// A line (or text) that Markdown reads as blank: spaces, tabs and line ends only. Other
// white space (a vertical tab, a form feed, a no-break space) is text to it.
bool markdown_blank(std::string_view s) { return s.find_first_not_of(" \t\r\n") == std::string_view::npos; }

std::string_view without_markdown_blanks_at_end(std::string_view s) {
  const std::size_t last = s.find_last_not_of(" \t\r\n");
  return last == std::string_view::npos ? std::string_view() : s.substr(0, last + 1);
}

}  // namespace

TextBeforeLine text_before_line(const zymc::text::LineTable& lines, std::uint64_t n,
                                bool comments_count) {
  std::uint64_t k = n == 0 ? 0 : n - 1;
  if (k > lines.size()) k = lines.size();
  if (!comments_count) {
    std::string joined;
    for (std::uint64_t i = 0; i < k; ++i) {
      if (i > 0) joined.push_back('\n');
      joined.append(lines[i]);
    }
    if (markdown_blank(remove_html_comments(joined))) return {};
  }
  for (std::uint64_t i = 0; i < k; ++i)
    if (!markdown_blank(lines[i])) return {true, i + 1};
  return {};
}

std::string text_between_lines(const zymc::text::LineTable& lines, std::uint64_t first,
                               std::uint64_t end) {
  std::uint64_t hi = std::min<std::uint64_t>(lines.size() + 1, end);
  if (first == 0 || hi <= first) return {};
  // Carriage returns at the end of a line are line breaks to a Markdown reader and blank:
  // all of them go, so that a written line does not lose one more each time it is read
  // back (its last one being taken for part of a CR LF). The lines are read from the
  // table twice rather than listed: a block of many short lines would list more bytes
  // than it holds.
  auto line_at = [&lines](std::uint64_t n) {
    std::string_view line = lines[n - 1];
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
  };
  std::uint64_t lo = first;
  std::uint64_t up = hi;
  while (lo < up && markdown_blank(line_at(lo))) ++lo;
  while (up > lo && markdown_blank(line_at(up - 1))) --up;
  std::string out;
  if (lo == up) return out;
  const std::string_view last = lines[up - 2];
  out.reserve(static_cast<std::size_t>(last.data() + last.size() - line_at(lo).data()));
  for (std::uint64_t n = lo; n < up; ++n) {
    if (n > lo) out.push_back('\n');
    // Blanks ending the last line end no line of text: a reader drops them, and the text
    // read back from the written block would lack them.
    out.append(n + 1 == up ? without_markdown_blanks_at_end(line_at(n)) : line_at(n));
  }
  return out;
}

std::string_view safe_slice(std::string_view text, std::size_t start, std::size_t end) {
  if (start > end || end > text.size()) return {};
  if (unicode::floor_char_boundary(text, start) != start) return {};
  if (unicode::floor_char_boundary(text, end) != end) return {};
  return text.substr(start, end - start);
}

std::string trimmed(std::string_view s) { return std::string(unicode::trim(s)); }

std::string trimmed_keeping_indent(std::string_view s) {
  constexpr std::string_view kBlanks = " \t\r\n";
  std::size_t first = s.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  while (first > 0 && (s[first - 1] == ' ' || s[first - 1] == '\t')) --first;
  return std::string(s.substr(first, s.find_last_not_of(kBlanks) + 1 - first));
}

void append_on_one_line(std::string& out, std::string_view source) {
  std::size_t start = 0;
  while (true) {
    const std::size_t nl = source.find_first_of("\r\n", start);
    if (nl == std::string_view::npos) {
      out.append(source.substr(start));
      return;
    }
    std::size_t end = nl;
    while (end > start && (source[end - 1] == ' ' || source[end - 1] == '\t')) --end;
    out.append(source.substr(start, end - start));
    out.push_back(' ');
    start = nl + line_end_size(source, nl);
    while (start < source.size() && (source[start] == ' ' || source[start] == '\t')) ++start;
  }
}

bool map_value_needs_block(std::string_view value) {
  return value.find('\n') != std::string_view::npos || value == "|" || unicode::trim_end(value).size() != value.size();
}

std::string source_trimmed(std::string_view s) {
  constexpr std::string_view kBlanks = " \t\r\n";
  const std::size_t first = s.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return std::string(s.substr(first, s.find_last_not_of(kBlanks) + 1 - first));
}

std::vector<PatternMatch> find_annotations(std::string_view text) {
  std::vector<PatternMatch> out;
  if (text.find("[[") == std::string_view::npos) return out;
  // loop_end[p]: where the repetition (?:[^\[\]]|\[[^\]]*\])* stops when it starts at p.
  // The repetition is deterministic, so one right-to-left pass gives every answer.
  std::vector<std::size_t> next_close = next_close_table(text);
  std::vector<std::size_t> loop_end(text.size() + 1);
  loop_end[text.size()] = text.size();
  for (std::size_t p = text.size(); p-- > 0;) {
    char c = text[p];
    if (c == ']') {
      loop_end[p] = p;
    } else if (c == '[') {
      std::size_t close = next_close[p + 1];
      loop_end[p] = close == std::string_view::npos ? p : loop_end[close + 1];
    } else {
      loop_end[p] = loop_end[p + 1];
    }
  }
  std::size_t i = 0;
  while (i + 1 < text.size()) {
    if (text[i] == '[' && text[i + 1] == '[') {
      std::size_t q = loop_end[i + 2 <= text.size() ? i + 2 : text.size()];
      if (q + 1 < text.size() && text[q] == ']' && text[q + 1] == ']') {
        out.push_back({i, q + 2, i + 2, q});
        i = q + 2;
        continue;
      }
    }
    ++i;
  }
  return out;
}

std::optional<FieldLine> match_field_form(std::string_view text) {
  if (text.empty() || !is_key_start(text[0])) return std::nullopt;
  std::size_t i = 1;
  while (i < text.size() && is_key_char(text[i])) ++i;
  std::string_view key = text.substr(0, i);
  i = skip_white_space(text, i);
  if (i >= text.size() || text[i] != ':') return std::nullopt;
  i = skip_white_space(text, i + 1);
  std::string_view value = text.substr(i);
  if (value.find('\n') != std::string_view::npos) return std::nullopt;
  return FieldLine{key, value};
}

std::optional<FieldLine> match_field_line(std::string_view text) {
  std::optional<FieldLine> field = match_field_form(text);
  // "__" keys are the object's system keys; an item cannot write them.
  if (field && keys::is_system_key(field->key)) return std::nullopt;
  return field;
}

std::optional<std::size_t> own_block_bar_end(std::string_view item_source, std::string_view key) {
  std::size_t i = item_source.find_first_not_of(' ');
  if (i == std::string_view::npos) return std::nullopt;
  if (item_source[i] == '-' || item_source[i] == '+' || item_source[i] == '*') {
    ++i;
  } else {
    while (i < item_source.size() && item_source[i] >= '0' && item_source[i] <= '9') ++i;
    if (i == item_source.size() || (item_source[i] != '.' && item_source[i] != ')')) return std::nullopt;
    ++i;
  }
  i = std::min(item_source.find_first_not_of(" \t\r\n", i), item_source.size());
  const std::string_view rest = item_source.substr(i);
  if (!rest.starts_with(key) || rest.substr(key.size()).substr(0, 3) != ": |") return std::nullopt;
  return i + key.size() + 3;
}

bool matches_field_prefix(std::string_view text) {
  std::size_t i = skip_white_space(text, 0);
  if (i < text.size() && text[i] == '-') i = skip_white_space(text, i + 1);
  if (i >= text.size() || !is_key_start(text[i])) return false;
  while (i < text.size() && is_key_char(text[i])) ++i;
  i = skip_white_space(text, i);
  return i < text.size() && text[i] == ':';
}

bool contains_anchor(std::string_view text) {
  std::size_t i = text.find("[[");
  if (i == std::string_view::npos) return false;
  std::vector<std::size_t> next_close = next_close_table(text);
  for (; i != std::string_view::npos; i = text.find("[[", i + 1)) {
    if (i + 2 >= text.size()) break;
    char c = text[i + 2];
    if (c == '#' || c == ']') continue;
    std::size_t close = next_close[i + 3];
    if (close == std::string_view::npos) break;
    if (close + 1 < text.size() && text[close + 1] == ']') return true;
  }
  // An annotation holding single brackets ("[[[]]]", "[[a [b] c]]") is one to the heading
  // that carries it, and so it is one here too.
  for (const PatternMatch& m : find_annotations(text))
    if (m.group_end > m.group_start && text[m.group_start] != '#') return true;
  return false;
}

std::vector<PatternMatch> find_code_spans(std::string_view text) {
  std::vector<PatternMatch> out;
  std::size_t i = text.find('`');
  while (i != std::string_view::npos) {
    std::size_t next = text.find('`', i + 1);
    if (next == std::string_view::npos) break;
    if (next > i + 1) {
      out.push_back({i, next + 1, i + 1, next});
      i = text.find('`', next + 1);
    } else {
      i = next;
    }
  }
  return out;
}

std::string remove_code_spans(std::string_view text) {
  std::string out;
  std::size_t at = 0;
  for (const PatternMatch& m : find_code_spans(text)) {
    out.append(text.substr(at, m.start - at));
    at = m.end;
  }
  out.append(text.substr(at));
  return out;
}

std::string blank_code_spans(std::string_view text) {
  std::string out(text);
  for (const PatternMatch& m : find_code_spans(text))
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(m.start),
              out.begin() + static_cast<std::ptrdiff_t>(m.end), ' ');
  return out;
}

std::string strip_emphasis_marks(std::string_view text) {
  std::string bold = replace_delimited(text, '*', 2);
  std::string italic = replace_delimited(bold, '*', 1);
  return replace_delimited(italic, '~', 2);
}

std::string remove_html_comments(std::string_view text) {
  std::string out;
  std::size_t at = 0;
  while (true) {
    std::size_t open = text.find("<!--", at);
    if (open == std::string_view::npos) break;
    std::size_t close = text.find("-->", open + 4);
    if (close == std::string_view::npos) break;
    out.append(text.substr(at, open - at));
    at = close + 3;
  }
  out.append(text.substr(at));
  return out;
}

}  // namespace zymc::parser
