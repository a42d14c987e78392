// Inline parsing: code spans, emphasis, links and images, autolinks, raw HTML, character
// references and line breaks; link reference definitions and label normalisation.
//
// The lines of a leaf block are joined with "\n" into one buffer; every buffer offset maps
// back to a source offset through the line table, so each event carries its source range.
// Parsing is one left-to-right scan that builds a linked list of nodes plus a delimiter
// stack (for "*", "_" and "~~") and a bracket stack (for links and images). Every scan
// that could look far ahead is either bounded or remembered, so the whole pass is linear
// in the length of the block.
#include "markdown/inlines.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>

#include "markdown/entities.hpp"
#include "unicode/unicode.hpp"

namespace zymc::md {
namespace {

constexpr std::size_t npos = std::string_view::npos;
// Longest link label, in bytes between the brackets.
constexpr std::size_t kMaxLabelLength = 999;
// Deepest nesting of unescaped parentheses in a link destination.
constexpr int kMaxDestinationParens = 32;

bool is_blank_char(char c) { return c == ' ' || c == '\t'; }
bool is_ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ascii_alnum(char c) { return is_ascii_alpha(c) || is_ascii_digit(c); }
bool is_hex_digit(char c) {
  return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
bool is_ascii_punct(char c) {
  return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') ||
         (c >= '{' && c <= '~');
}
// Characters that may start an inline construct or end a text run.
struct InlineSpecialTable {
  bool table[256] = {};
  constexpr InlineSpecialTable() {
    for (char c : std::string_view("\n\\`*_~&<![]"))
      table[static_cast<unsigned char>(c)] = true;
  }
};
constexpr InlineSpecialTable kInlineSpecial;
bool is_inline_special(char c) { return kInlineSpecial.table[static_cast<unsigned char>(c)]; }
// Backslash escapes or character references: what decoding may change.
bool has_escape_or_reference(std::string_view s) {
  for (char c : s)
    if (c == '\\' || c == '&') return true;
  return false;
}
// Spaces, tabs and line endings: what separates parts of links and definitions.
bool is_line_space(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// Markdown's notion of whitespace for delimiter flanking: the space separators (Zs) plus
// tab, line feed, form feed and carriage return.
bool is_md_whitespace(char32_t cp) {
  switch (cp) {
    case ' ':
    case '\t':
    case '\n':
    case '\f':
    case '\r':
    case 0x00A0:
    case 0x1680:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return cp >= 0x2000 && cp <= 0x200A;
  }
}

int hex_value(char c) {
  if (is_ascii_digit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

// Matches a character reference ("&name;", "&#123;", "&#x1F;") at s[pos] == '&'. Appends
// its text to `out` and returns its length, or returns 0 when there is none.
std::size_t match_entity(std::string_view s, std::size_t pos, std::string& out) {
  std::size_t i = pos + 1;
  if (i < s.size() && s[i] == '#') {
    ++i;
    bool hex = false;
    if (i < s.size() && (s[i] == 'x' || s[i] == 'X')) {
      hex = true;
      ++i;
    }
    const std::size_t digits_start = i;
    const std::size_t max_digits = hex ? 6 : 7;
    std::uint32_t value = 0;
    while (i < s.size() && i - digits_start < max_digits &&
           (hex ? is_hex_digit(s[i]) : is_ascii_digit(s[i]))) {
      value = value * (hex ? 16 : 10) + static_cast<std::uint32_t>(hex_value(s[i]));
      ++i;
    }
    if (i == digits_start || i >= s.size() || s[i] != ';') return 0;
    char32_t cp = value;
    if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    unicode::append_utf8(out, cp);
    return i + 1 - pos;
  }
  const std::size_t name_start = i;
  while (i < s.size() && is_ascii_alnum(s[i]) && i - name_start <= 32) ++i;
  if (i == name_start || i >= s.size() || s[i] != ';' || !is_ascii_alpha(s[name_start])) return 0;
  std::string_view text = lookup_entity(s.substr(name_start, i - name_start));
  if (text.empty()) return 0;
  out += text;
  return i + 1 - pos;
}

// Resolves backslash escapes and character references (link destinations and titles).
std::string decode_text(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    char c = s[i];
    if (c == '\\' && i + 1 < s.size() && is_ascii_punct(s[i + 1])) {
      out.push_back(s[i + 1]);
      i += 2;
    } else if (c == '&') {
      std::size_t n = match_entity(s, i, out);
      if (n == 0) {
        out.push_back('&');
        ++i;
      } else {
        i += n;
      }
    } else {
      out.push_back(c);
      ++i;
    }
  }
  return out;
}

// ---------------------------------------------------------------------------------------
// Scanners for the parts of links and link reference definitions. They read a text `T`
// through has(i) / at(i), so that they serve both the joined buffer of a block and a
// buffer that grows line by line for definitions.

struct FlatText {
  std::string_view s;
  bool has(std::size_t i) const { return i < s.size(); }
  char at(std::size_t i) const { return s[i]; }
};

template <class T>
std::size_t skip_blanks(T& t, std::size_t i) {
  while (t.has(i) && is_blank_char(t.at(i))) ++i;
  return i;
}

// Spaces and tabs, with at most one line ending among them.
template <class T>
std::size_t skip_space_one_line_ending(T& t, std::size_t i) {
  i = skip_blanks(t, i);
  if (t.has(i) && t.at(i) == '\n') i = skip_blanks(t, i + 1);
  return i;
}

template <class T>
bool escaped_punct_at(T& t, std::size_t i) {
  return t.at(i) == '\\' && t.has(i + 1) && is_ascii_punct(t.at(i + 1));
}

// A link destination at i: "<...>" on one line, or a run of non-space, non-control
// characters whose unescaped parentheses balance. Returns the end of the destination and
// its content range [content_start, content_end), or npos.
template <class T>
std::size_t scan_destination(T& t, std::size_t i, std::size_t& content_start,
                             std::size_t& content_end) {
  if (!t.has(i)) return npos;
  if (t.at(i) == '<') {
    std::size_t j = i + 1;
    while (t.has(j)) {
      char c = t.at(j);
      if (c == '>') {
        content_start = i + 1;
        content_end = j;
        return j + 1;
      }
      if (c == '\n' || c == '<') return npos;
      j += escaped_punct_at(t, j) ? 2 : 1;
    }
    return npos;
  }
  int depth = 0;
  std::size_t j = i;
  while (t.has(j)) {
    unsigned char c = static_cast<unsigned char>(t.at(j));
    if (escaped_punct_at(t, j)) {
      j += 2;
      continue;
    }
    if (c <= 0x20 || c == 0x7F) break;
    if (c == '(') {
      if (++depth > kMaxDestinationParens) return npos;
    } else if (c == ')') {
      if (depth == 0) break;
      --depth;
    }
    ++j;
  }
  if (j == i || depth != 0) return npos;
  content_start = i;
  content_end = j;
  return j;
}

// A link title at i: "...", '...' or (...). Returns its end and content range, or npos.
template <class T>
std::size_t scan_title(T& t, std::size_t i, std::size_t& content_start, std::size_t& content_end) {
  if (!t.has(i)) return npos;
  const char open = t.at(i);
  if (open != '"' && open != '\'' && open != '(') return npos;
  const char close = open == '(' ? ')' : open;
  std::size_t j = i + 1;
  while (t.has(j)) {
    if (escaped_punct_at(t, j)) {
      j += 2;
      continue;
    }
    char c = t.at(j);
    if (c == close) {
      content_start = i + 1;
      content_end = j;
      return j + 1;
    }
    if (open == '(' && c == '(') return npos;
    ++j;
  }
  return npos;
}

// A link label "[...]" starting at the "[" at i: at most kMaxLabelLength bytes, no
// unescaped brackets inside, at least one character that is not a space, tab or line
// ending. Returns the position after "]", or npos.
template <class T>
std::size_t scan_label(T& t, std::size_t i) {
  std::size_t j = i + 1;
  bool has_content = false;
  while (t.has(j)) {
    if (j - (i + 1) > kMaxLabelLength) return npos;
    char c = t.at(j);
    if (escaped_punct_at(t, j)) {
      has_content = true;
      j += 2;
      continue;
    }
    if (c == '[') return npos;
    if (c == ']') {
      if (!has_content || j - (i + 1) > kMaxLabelLength) return npos;
      return j + 1;
    }
    if (!is_line_space(c)) has_content = true;
    ++j;
  }
  return npos;
}

// The lines of a block from a given line on, joined with "\n" only as far as a scanner
// reads, so that trying a definition costs no more than the lines it looks at.
class LineText {
 public:
  LineText(std::string_view source, Lines lines, std::size_t first)
      : source_(source), lines_(lines), next_(first) {
    append_line();
  }

  bool has(std::size_t i) {
    while (i >= buf_.size() && next_ < lines_.size()) {
      buf_.push_back('\n');
      append_line();
    }
    return i < buf_.size();
  }
  char at(std::size_t i) const { return buf_[i]; }
  // Range [a, b); line breaks inside it are "\n" whatever the source uses.
  std::string text(std::size_t a, std::size_t b) const { return buf_.substr(a, b - a); }
  // Number of lines, counted from the first, that position i lies on or ends.
  std::size_t lines_through(std::size_t i) const {
    auto it = std::lower_bound(line_ends_.begin(), line_ends_.end(), i);
    return static_cast<std::size_t>(it - line_ends_.begin()) + 1;
  }

 private:
  void append_line() {
    const Segment seg = lines_[next_++];
    if (seg.end > seg.start) buf_.append(source_.substr(seg.start, seg.end - seg.start));
    line_ends_.push_back(buf_.size());
  }

  std::string_view source_;
  Lines lines_;
  std::size_t next_;
  std::string buf_;
  std::vector<std::size_t> line_ends_;  // buffer offset of the end of each joined line
};

// Remembers the last search for a fixed needle so that repeated searches from increasing
// positions (many unclosed "<!--" in a row) stay linear.
class MemoFind {
 public:
  explicit MemoFind(std::string_view needle) : needle_(needle) {}
  std::size_t find(std::string_view hay, std::size_t from) {
    if (searched_ && from >= from_ && (found_ == npos || from <= found_)) return found_;
    searched_ = true;
    from_ = from;
    found_ = hay.find(needle_, from);
    return found_;
  }

 private:
  std::string_view needle_;
  bool searched_ = false;
  std::size_t from_ = 0;
  std::size_t found_ = npos;
};

}  // namespace

std::size_t character_reference_length(std::string_view s, std::size_t pos, std::string* text) {
  std::string scratch;
  return pos < s.size() && s[pos] == '&' ? match_entity(s, pos, text != nullptr ? *text : scratch) : 0;
}

// ---------------------------------------------------------------------------------------

struct InlineScratch::Buffers {
  // One node per piece of inline text or marker, so a block of one-character constructs
  // makes many: a node is kept small. Its event is its kind, tag and source range, with
  // the text (for a Text) the source between them; an event that carries more (code,
  // HTML, a link's destination, a decoded text) lives in `full_events`.
  struct Node {
    Node(EventKind k, Tag t, std::size_t s, std::size_t e, int p, int n)
        : start(s), end(e), prev(p), next(n), kind(k), tag(t) {}
    std::size_t start = 0;
    std::size_t end = 0;
    int prev = -1;
    int next = -1;
    int full = -1;  // index of its event in `full_events`, or -1
    EventKind kind = EventKind::Text;
    Tag tag = Tag::Paragraph;
    bool stored = false;  // a Text whose text is not a view into the source
    bool pinned = false;  // a delimiter run's or a bracket's: its range or event may change
  };
  struct Delimiter {
    std::size_t orig = 0;  // length of the whole run
    std::size_t len = 0;   // characters not yet used
    int node = -1;
    int prev = -1;
    int next = -1;
    char ch = '*';
    bool can_open = false;
    bool can_close = false;
    bool removed = false;
  };
  struct Bracket {
    std::size_t pos = 0;  // buffer offset of "[" (or of "!" for an image)
    int node = -1;
    int delim_bottom = -1;       // top of the delimiter stack when it was pushed
    int prev_link = -1;          // index of the nearest link (not image) bracket below
    bool image = false;
    bool active = true;
    bool bracket_after = false;  // another "[" followed inside: the text is no label
  };
  // Backtick runs of one block, by length: their buffer offsets and a cursor.
  struct BacktickRuns {
    std::vector<std::size_t> starts;
    std::size_t cursor = 0;
  };

  std::string joined;  // the lines of a multi-line block, joined with "\n"
  std::vector<std::size_t> line_start;
  std::vector<Node> nodes;
  std::vector<Event> full_events;
  std::vector<Delimiter> delims;
  std::vector<Bracket> brackets;
  std::unordered_map<std::size_t, BacktickRuns> backtick_runs;
  std::vector<std::size_t> backtick_lengths;  // keys of backtick_runs filled for this block
  std::string merged;
  // Definitions whose destination and title already live in the event list's storage.
  std::unordered_map<const LinkDefinition*, std::pair<std::string_view, std::string_view>>
      kept_definitions;
};


namespace {

class InlineParser {
 public:
  // `lines` must stay as they are until the parser is done; `first_start`, when not npos,
  // is where the first line starts instead (after a task-list marker).
  InlineParser(std::string_view source, Lines lines, std::size_t first_start,
               const LinkDefinitions& definitions, EventList& out, InlineScratch::Buffers& scratch)
      : source_(source),
        lines_(lines),
        first_start_(first_start == npos ? lines.front().start : first_start),
        definitions_(definitions),
        out_(out),
        scratch_(scratch),
        line_start_(scratch.line_start),
        nodes_(scratch.nodes),
        full_events_(scratch.full_events),
        delims_(scratch.delims),
        brackets_(scratch.brackets) {
    line_start_.clear();
    nodes_.clear();
    full_events_.clear();
    delims_.clear();
    brackets_.clear();
    for (std::size_t len : scratch.backtick_lengths) {
      auto& runs = scratch.backtick_runs[len];
      runs.starts.clear();
      runs.cursor = 0;
    }
    scratch.backtick_lengths.clear();
    scratch.merged.clear();
    // Lines that follow each other in the source, each ended by a single "\n", are their
    // own joined buffer: the source itself serves, and the lines give every line's start.
    bool in_place = true;
    for (std::size_t k = 0; k + 1 < lines.size() && in_place; ++k) {
      const Segment a = line(k);
      in_place = a.end + 1 == lines[k + 1].start && source[a.end] == '\n';
    }
    if (in_place) {
      base_ = first_start_;
      const std::size_t end = lines.back().end;
      if (end > base_) buf_ = source.substr(base_, end - base_);
      return;
    }
    in_place_ = false;
    std::string& joined = scratch.joined;
    joined.clear();
    for (std::size_t k = 0; k < lines.size(); ++k) {
      if (k > 0) joined.push_back('\n');
      line_start_.push_back(joined.size());
      const Segment seg = line(k);
      if (seg.end > seg.start) joined.append(source.substr(seg.start, seg.end - seg.start));
    }
    buf_ = joined;
  }

  // Parses on until it has written some events or reached the end of the block; returns
  // whether anything is left to parse.
  bool step();

 private:
  using Node = InlineScratch::Buffers::Node;
  using Delimiter = InlineScratch::Buffers::Delimiter;
  using Bracket = InlineScratch::Buffers::Bracket;

  // Position mapping.
  Segment line(std::size_t k) const {
    Segment seg = lines_[k];
    if (k == 0) seg.start = first_start_;
    return seg;
  }
  // Buffer offset of the start of line k.
  std::size_t line_start(std::size_t k) const { return in_place_ ? line(k).start - base_ : line_start_[k]; }
  std::size_t line_of(std::size_t pos) const {
    if (lines_.size() == 1) return 0;
    if (in_place_) {
      // The first line whose start lies after pos, over the lines after the first.
      const std::size_t p = base_ + pos;
      std::size_t lo = 1;
      std::size_t hi = lines_.size();
      while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (p < lines_[mid].start) hi = mid;
        else lo = mid + 1;
      }
      return lo - 1;
    }
    auto it = std::upper_bound(line_start_.begin(), line_start_.end(), pos);
    return static_cast<std::size_t>(it - line_start_.begin()) - 1;
  }
  std::size_t src(std::size_t pos) const {
    if (in_place_) return base_ + pos;
    std::size_t k = line_of(pos);
    return line(k).start + (pos - line_start_[k]);
  }
  // True when the buffer range [a, b) holds no line ending.
  bool same_line(std::size_t a, std::size_t b) const { return line_of(a) == line_of(b); }
  // Source offset just after the line ending that follows line k.
  std::size_t line_break_end(std::size_t k) const {
    std::size_t s = lines_[k].end;
    while (s < source_.size() && is_blank_char(source_[s])) ++s;
    if (s < source_.size() && source_[s] == '\r') ++s;
    if (s < source_.size() && source_[s] == '\n') ++s;
    return s;
  }
  // The text of buffer range [a, b): a view into the source when it lies on one line,
  // otherwise a stored copy.
  std::string_view buffer_text(std::size_t a, std::size_t b) {
    if (a == b) return {};
    if (same_line(a, b)) return source_.substr(src(a), b - a);
    return out_.keep(joined(a, b));
  }
  // Buffer range [a, b) with each line break written as the source writes it ("\n" or
  // "\r\n"); container markers and indentation between the lines are left out.
  std::string joined(std::size_t a, std::size_t b) const {
    std::string out;
    std::size_t k = line_of(a);
    std::size_t pos = a;
    while (pos < b) {
      const std::size_t line_end = k + 1 < lines_.size() ? line_start(k + 1) - 1 : buf_.size();
      const std::size_t stop = std::min(b, line_end);
      out.append(buf_, pos, stop - pos);
      if (stop == b) break;
      const std::size_t e = lines_[k].end;
      out += e < source_.size() && source_[e] == '\r' ? "\r\n" : "\n";
      pos = line_end + 1;
      ++k;
    }
    return out;
  }

  // Node list.
  int append_node(const Event& ev);
  // Appends a node for an event of `kind` covering source range [start, end) and nothing
  // more: a Text of the source there, or a break.
  void append_event(EventKind kind, std::size_t start, std::size_t end);
  int insert_after(int at, const Event& ev);
  int insert_before(int at, const Event& ev);
  void unlink_node(int n);
  // A new node (unlinked) for `ev`, keeping the event aside when it carries more than
  // the node holds.
  int new_node(const Event& ev, int prev, int next);
  void set_event(Node& node, const Event& ev);
  Event event_of(const Node& node) const;

  // Delimiter stack.
  void remove_delimiter(int d);

  Event make_event(EventKind kind, std::size_t a, std::size_t b) const {
    Event ev;
    ev.kind = kind;
    ev.start = src(a);
    ev.end = src(b);
    return ev;
  }
  void add_text(std::size_t a, std::size_t b) {
    if (a >= b) return;
    append_text(src(a), src(b));
  }
  // A Text of the source [start, end): it extends the last node when that is such a Text
  // ending at `start` which nothing refers to (its events would be joined anyway), so that
  // a run of pieces that stay text (a "_" inside words, say) holds one node.
  void append_text(std::size_t start, std::size_t end) {
    if (tail_ >= 0) {
      Node& last = nodes_[static_cast<std::size_t>(tail_)];
      if (last.kind == EventKind::Text && last.full < 0 && !last.stored && !last.pinned && last.end == start) {
        last.end = end;
        return;
      }
    }
    append_event(EventKind::Text, start, end);
  }

  std::size_t handle_line_ending(std::size_t i, std::size_t pending);
  std::size_t try_code_span(std::size_t i, std::size_t pending);
  std::size_t handle_delimiter_run(std::size_t i);
  // Whether the run [i, j) of one delimiter character can open and close emphasis.
  struct Flanking {
    bool can_open;
    bool can_close;
  };
  Flanking flanking(std::size_t i, std::size_t j) const;
  // The end of the last run of `c` in the block that may close emphasis (an upper bound),
  // 0 when there is none: runs that end there or later never find a closer.
  std::size_t last_closer_end(char c);
  std::size_t try_autolink(std::size_t i, std::size_t pending);
  std::size_t scan_html(std::size_t i);
  std::size_t scan_open_tag(std::size_t i);
  std::size_t skip_html_space(std::size_t i) const;
  bool handle_close_bracket(std::size_t i, std::size_t& end);
  bool try_inline_link(std::size_t i, std::size_t& end, std::string_view& dest,
                       std::string_view& title);
  bool try_reference_link(std::size_t i, const Bracket& opener, std::size_t& end,
                          std::size_t& consumed, LinkKind& kind, std::string_view& dest,
                          std::string_view& title);
  std::string_view decoded(std::size_t a, std::size_t b);

  void push_bracket(int node, std::size_t pos, bool image);
  // Whether a "]" follows buffer offset `i`.
  bool may_close(std::size_t i) const { return last_close_ != npos && last_close_ > i; }

  // The emphasis resolution over the delimiters above `bottom`: each closer in turn, left
  // to right, pairs with the nearest fitting opener before it. A closer's outcome depends
  // only on the delimiters before it, so the pass can stop at the last delimiter and go on
  // when more arrive.
  struct EmphasisPass {
    explicit EmphasisPass(int b) : bottom(b) {
      for (auto& by_open : openers_bottom)
        for (auto& by_len : by_open)
          for (int& v : by_len) v = b;
    }
    int bottom;
    // Lowest delimiter (exclusive) worth searching for an opener, per kind of closer: its
    // character, whether it can also open, and its run length modulo 3. This keeps the
    // search linear.
    int openers_bottom[3][2][3];
    int closer = -1;  // the next delimiter to take as a closer, -1 when all are taken
  };
  // Takes the closers of `pass` up to the last delimiter.
  void resolve_emphasis(EmphasisPass& pass);
  // Resolves the delimiters above `bottom` (a link's content) and removes them.
  void process_emphasis(int bottom);
  // Resolves the delimiters that no open bracket holds as they arrive, so that runs which
  // pair up leave the delimiter stack and the nodes before them can be written.
  void resolve_outside_brackets() {
    if (!brackets_.empty() || outer_.closer == -1) return;
    resolve_emphasis(outer_);
  }
  // Writes the events of the node list from `cursor_`, at most `most` nodes of it, the
  // last text held back (the next piece may continue it); returns whether nodes are left.
  // emit_text() then writes that text.
  bool emit_nodes(std::size_t most);
  void emit_text();
  // Once nothing can change the node list before its end any more (no delimiter that may
  // still pair, no open bracket), its events are written and the list starts over, so
  // that a long block of plain pieces holds few nodes.
  // Returns whether it wrote them.
  bool emit_settled() {
    if (nodes_.size() < kSettledNodes || delim_tail_ != -1 || !brackets_.empty()) return false;
    cursor_ = head_;
    emit_nodes(nodes_.size());
    nodes_.clear();
    full_events_.clear();
    delims_.clear();
    outer_ = EmphasisPass(-1);  // its bounds name delimiters, which start over
    head_ = tail_ = -1;
    return true;
  }
  static constexpr std::size_t kSettledNodes = 1024;

  std::string_view source_;
  Lines lines_;
  std::size_t first_start_;
  const LinkDefinitions& definitions_;
  EventList& out_;
  InlineScratch::Buffers& scratch_;

  // The lines joined with "\n": a view of the source where the lines follow each other
  // there (`in_place_`, buffer offsets then count from `base_`).
  std::string_view buf_;
  bool in_place_ = true;
  std::size_t base_ = 0;
  std::vector<std::size_t>& line_start_;  // buffer offset of each line, unless in place

  std::vector<Node>& nodes_;
  std::vector<Event>& full_events_;
  int head_ = -1;
  int tail_ = -1;

  std::vector<Delimiter>& delims_;
  int delim_tail_ = -1;
  // The pass over the whole block, taken as far as the delimiters outside brackets reach.
  EmphasisPass outer_{-1};

  std::vector<Bracket>& brackets_;
  // Buffer offset of the last "]", or npos: a "[" after it can never be closed, so it is
  // plain text and takes no bracket (a block of "[" keeps no bookkeeping per character).
  std::size_t last_close_ = npos;

  // Backtick runs of the buffer by length (built on the first backtick), with a cursor per
  // length that only moves forward.
  bool backticks_indexed_ = false;
  // last_closer_end() of "*", "_" and "~", found on the first delimiter run.
  bool closers_found_ = false;
  std::size_t closer_end_[3] = {npos, npos, npos};

  // The text event being gathered by emit_nodes(): its pieces so far, and whether its text
  // is no view of the source but the scratch `merged`.
  Event text_;
  bool have_text_ = false;
  bool text_stored_ = false;

  // Where the scan stands between steps: its position and the start of the literal text
  // not yet turned into a node.
  bool started_ = false;
  std::size_t i_ = 0;
  std::size_t pending_ = 0;
  // Once the whole block is scanned and its emphasis resolved, its events are written a
  // part of the node list per step, from cursor_ on.
  bool finishing_ = false;
  int cursor_ = -1;

  MemoFind comment_end_{"-->"};
  MemoFind pi_end_{"?>"};
  MemoFind cdata_end_{"]]>"};
  MemoFind declaration_end_{">"};
};

namespace {

// True when an event is its kind, tag and range alone (with a Text's text the source
// there): breaks and the starts and ends of emphasis, strong and strikethrough.
bool is_plain(const Event& ev) {
  switch (ev.kind) {
    case EventKind::SoftBreak:
    case EventKind::HardBreak:
      return true;
    case EventKind::Start:
    case EventKind::End:
      return ev.tag == Tag::Emphasis || ev.tag == Tag::Strong || ev.tag == Tag::Strikethrough;
    default:
      return false;
  }
}

}  // namespace

void InlineParser::set_event(Node& node, const Event& ev) {
  node.kind = ev.kind;
  node.tag = ev.tag;
  node.start = ev.start;
  node.end = ev.end;
  if (is_plain(ev)) {
    node.full = -1;
    return;
  }
  node.full = static_cast<int>(full_events_.size());
  full_events_.push_back(ev);
}

int InlineParser::new_node(const Event& ev, int prev, int next) {
  const int n = static_cast<int>(nodes_.size());
  Node& node = nodes_.emplace_back(ev.kind, ev.tag, ev.start, ev.end, prev, next);
  set_event(node, ev);
  return n;
}

Event InlineParser::event_of(const Node& node) const {
  if (node.full >= 0) {
    Event ev = full_events_[static_cast<std::size_t>(node.full)];
    ev.start = node.start;
    ev.end = node.end;
    return ev;
  }
  Event ev;
  ev.kind = node.kind;
  ev.tag = node.tag;
  ev.start = node.start;
  ev.end = node.end;
  if (node.kind == EventKind::Text) ev.text = source_.substr(node.start, node.end - node.start);
  return ev;
}

void InlineParser::append_event(EventKind kind, std::size_t start, std::size_t end) {
  const int n = static_cast<int>(nodes_.size());
  nodes_.emplace_back(kind, Tag::Paragraph, start, end, tail_, -1);
  if (tail_ >= 0)
    nodes_[static_cast<std::size_t>(tail_)].next = n;
  else
    head_ = n;
  tail_ = n;
}

int InlineParser::append_node(const Event& ev) {
  int n = new_node(ev, tail_, -1);
  if (tail_ >= 0)
    nodes_[tail_].next = n;
  else
    head_ = n;
  tail_ = n;
  return n;
}

int InlineParser::insert_after(int at, const Event& ev) {
  int nx = nodes_[at].next;
  int n = new_node(ev, at, nx);
  nodes_[at].next = n;
  if (nx >= 0)
    nodes_[nx].prev = n;
  else
    tail_ = n;
  return n;
}

int InlineParser::insert_before(int at, const Event& ev) {
  int pv = nodes_[at].prev;
  int n = new_node(ev, pv, at);
  nodes_[at].prev = n;
  if (pv >= 0)
    nodes_[pv].next = n;
  else
    head_ = n;
  return n;
}

void InlineParser::unlink_node(int n) {
  Node& node = nodes_[n];
  if (node.prev >= 0)
    nodes_[node.prev].next = node.next;
  else
    head_ = node.next;
  if (node.next >= 0)
    nodes_[node.next].prev = node.prev;
  else
    tail_ = node.prev;
  node.prev = node.next = -1;
}

void InlineParser::remove_delimiter(int d) {
  Delimiter& del = delims_[d];
  if (del.removed) return;
  del.removed = true;
  if (del.prev >= 0) delims_[del.prev].next = del.next;
  if (del.next >= 0)
    delims_[del.next].prev = del.prev;
  else
    delim_tail_ = del.prev;
}

bool InlineParser::step() {
  if (finishing_) {
    if (emit_nodes(kSettledNodes)) return true;
    emit_text();
    return false;
  }
  const std::size_t n = buf_.size();
  FlatText flat{buf_};
  if (!started_) {
    started_ = true;
    last_close_ = buf_.rfind(']');
    i_ = pending_ = skip_blanks(flat, 0);
  }
  // The scan's place, kept in members between steps.
  std::size_t i = i_;
  std::size_t pending = pending_;  // start of literal text not yet turned into a node
  while (i < n) {
    resolve_outside_brackets();
    if (emit_settled()) {
      i_ = i;
      pending_ = pending;
      return true;
    }
    const char c = buf_[i];
    switch (c) {
      case '\n':
        i = handle_line_ending(i, pending);
        pending = i;
        break;
      case '\\':
        if (i + 1 < n && buf_[i + 1] == '\n') {
          add_text(pending, i);
          Event br = make_event(EventKind::HardBreak, i, i);
          br.end = line_break_end(line_of(i));
          append_node(br);
          i = skip_blanks(flat, i + 2);
          pending = i;
        } else if (i + 1 < n && is_ascii_punct(buf_[i + 1])) {
          add_text(pending, i);
          add_text(i + 1, i + 2);
          i += 2;
          pending = i;
        } else {
          ++i;
        }
        break;
      case '`': {
        std::size_t end = try_code_span(i, pending);
        if (end == npos) {
          while (i < n && buf_[i] == '`') ++i;
        } else {
          i = end;
          pending = i;
        }
        break;
      }
      case '*':
      case '_':
      case '~': {
        std::size_t j = i;
        while (j < n && buf_[j] == c) ++j;
        if (c == '~' && j - i != 2) {
          i = j;  // only a pair of tildes marks strikethrough
          break;
        }
        add_text(pending, i);
        i = handle_delimiter_run(i);
        pending = i;
        break;
      }
      case '&': {
        std::string text;
        std::size_t len = match_entity(buf_, i, text);
        if (len == 0) {
          ++i;
          break;
        }
        add_text(pending, i);
        Event ev = make_event(EventKind::Text, i, i + len);
        ev.text = out_.keep(std::move(text));
        nodes_[static_cast<std::size_t>(append_node(ev))].stored = true;
        i += len;
        pending = i;
        break;
      }
      case '<': {
        std::size_t end = try_autolink(i, pending);
        if (end != npos) {
          pending = i = end;
          break;
        }
        end = scan_html(i);
        if (end == npos) {
          ++i;
          break;
        }
        add_text(pending, i);
        Event ev = make_event(EventKind::InlineHtml, i, end);
        ev.text = buffer_text(i, end);
        append_node(ev);
        pending = i = end;
        break;
      }
      case '!':
        if (i + 1 < n && buf_[i + 1] == '[' && may_close(i)) {
          add_text(pending, i);
          append_event(EventKind::Text, src(i), src(i + 2));
          push_bracket(tail_, i, true);
          i += 2;
          pending = i;
        } else {
          ++i;
        }
        break;
      case '[': {
        if (!may_close(i)) {
          ++i;
          break;
        }
        add_text(pending, i);
        append_event(EventKind::Text, src(i), src(i + 1));
        push_bracket(tail_, i, false);
        ++i;
        pending = i;
        break;
      }
      case ']': {
        add_text(pending, i);
        std::size_t end = i + 1;
        if (handle_close_bracket(i, end)) {
          pending = i = end;
        } else {
          pending = i;  // the "]" stays literal text
          ++i;
        }
        break;
      }
      default:
        ++i;
        while (i < n && !is_inline_special(buf_[i])) ++i;
        break;
    }
  }
  // At the end of the block, two or more trailing blanks are dropped (they would have been
  // a hard break); a single one stays part of the text.
  std::size_t end = n;
  while (end > pending && is_blank_char(buf_[end - 1])) --end;
  if (n - end < 2) end = n;
  add_text(pending, end);

  resolve_emphasis(outer_);
  while (delim_tail_ >= 0) remove_delimiter(delim_tail_);
  finishing_ = true;
  cursor_ = head_;
  return true;
}

std::size_t InlineParser::handle_line_ending(std::size_t i, std::size_t pending) {
  std::size_t blanks_start = i;
  while (blanks_start > pending && is_blank_char(buf_[blanks_start - 1])) --blanks_start;
  const std::size_t line = line_of(i);
  const bool hard = i - blanks_start >= 2;
  const std::size_t at = hard ? blanks_start : i;
  add_text(pending, at);
  append_event(hard ? EventKind::HardBreak : EventKind::SoftBreak, src(at), line_break_end(line));
  FlatText t{buf_};
  return skip_blanks(t, i + 1);
}

std::size_t InlineParser::try_code_span(std::size_t i, std::size_t pending) {
  const std::size_t n = buf_.size();
  std::size_t j = i;
  while (j < n && buf_[j] == '`') ++j;
  const std::size_t len = j - i;
  if (!backticks_indexed_) {
    backticks_indexed_ = true;
    // Runs before this one can never close a later span, so the index starts here.
    std::size_t k = i;
    while (k < n) {
      const void* hit = std::memchr(buf_.data() + k, '`', n - k);
      if (hit == nullptr) break;
      k = static_cast<std::size_t>(static_cast<const char*>(hit) - buf_.data());
      std::size_t e = k;
      while (e < n && buf_[e] == '`') ++e;
      auto& runs = scratch_.backtick_runs[e - k];
      if (runs.starts.empty()) scratch_.backtick_lengths.push_back(e - k);
      runs.starts.push_back(k);
      k = e;
    }
  }
  auto it = scratch_.backtick_runs.find(len);
  if (it == scratch_.backtick_runs.end()) return npos;
  auto& starts = it->second.starts;
  auto& cursor = it->second.cursor;
  while (cursor < starts.size() && starts[cursor] < j) ++cursor;
  if (cursor == starts.size()) return npos;
  const std::size_t close = starts[cursor];
  const std::size_t end = close + len;

  // Content: line endings become spaces; one space is stripped from each end when both
  // ends have one and the content is not all spaces.
  std::size_t a = j;
  std::size_t b = close;
  bool all_space = true;
  for (std::size_t k = a; k < b && all_space; ++k) all_space = buf_[k] == ' ' || buf_[k] == '\n';
  if (!all_space && b - a >= 2 && (buf_[a] == ' ' || buf_[a] == '\n') &&
      (buf_[b - 1] == ' ' || buf_[b - 1] == '\n')) {
    ++a;
    --b;
  }
  Event ev = make_event(EventKind::Code, i, end);
  if (a < b && !same_line(a, b)) {
    std::string text(buf_.substr(a, b - a));
    std::replace(text.begin(), text.end(), '\n', ' ');
    ev.text = out_.keep(std::move(text));
  } else if (a < b) {
    ev.text = source_.substr(src(a), b - a);
  }
  add_text(pending, i);
  append_node(ev);
  return end;
}

InlineParser::Flanking InlineParser::flanking(std::size_t i, std::size_t j) const {
  const std::size_t n = buf_.size();
  const char c = buf_[i];
  char32_t before = '\n';
  char32_t after = '\n';
  std::size_t len = 0;
  if (i > 0 && static_cast<unsigned char>(buf_[i - 1]) < 0x80) {
    before = static_cast<char32_t>(buf_[i - 1]);
  } else if (i > 0) {
    std::size_t k = i - 1;
    while (k > 0 && i - k < 4 && (static_cast<unsigned char>(buf_[k]) & 0xC0) == 0x80) --k;
    before = unicode::decode(buf_, k, len);
  }
  if (j < n && static_cast<unsigned char>(buf_[j]) < 0x80) {
    after = static_cast<char32_t>(buf_[j]);
  } else if (j < n) {
    after = unicode::decode(buf_, j, len);
  }
  const bool before_space = is_md_whitespace(before);
  const bool after_space = is_md_whitespace(after);
  // ASCII punctuation is exactly the ASCII part of the Unicode P and S categories.
  const bool before_punct = before < 0x80 ? is_ascii_punct(static_cast<char>(before))
                                          : unicode::is_punctuation(before);
  const bool after_punct = after < 0x80 ? is_ascii_punct(static_cast<char>(after))
                                        : unicode::is_punctuation(after);
  const bool left = !after_space && (!after_punct || before_space || before_punct);
  const bool right = !before_space && (!before_punct || after_space || after_punct);
  bool can_open = left;
  bool can_close = right;
  if (c != '*') {
    // "_" and "~~" do not open or close inside words.
    can_open = left && (!right || before_punct);
    can_close = right && (!left || after_punct);
  }
  return {can_open, can_close};
}

std::size_t InlineParser::last_closer_end(char c) {
  const int k = c == '*' ? 0 : c == '_' ? 1 : 2;
  if (!closers_found_) {
    closers_found_ = true;
    // From the end back, the first run of each character that may close. Runs are taken
    // whole as the text shows them; one after a backslash counts as one that may close,
    // since the scan may start it a character later with other neighbours. Runs inside
    // code spans or links count too: an end too late only keeps more delimiters.
    int missing = 3;
    std::size_t b = buf_.size();
    while (b > 0 && missing > 0) {
      const char r = buf_[b - 1];
      if (r != '*' && r != '_' && r != '~') {
        --b;
        continue;
      }
      std::size_t a = b - 1;
      while (a > 0 && buf_[a - 1] == r) --a;
      const int kr = r == '*' ? 0 : r == '_' ? 1 : 2;
      if (closer_end_[kr] == npos) {
        const bool escaped = a > 0 && buf_[a - 1] == '\\';
        if (escaped || ((r != '~' || b - a == 2) && flanking(a, b).can_close)) {
          closer_end_[kr] = b;
          --missing;
        }
      }
      b = a;
    }
    for (std::size_t& e : closer_end_)
      if (e == npos) e = 0;
  }
  return closer_end_[k];
}

std::size_t InlineParser::handle_delimiter_run(std::size_t i) {
  const std::size_t n = buf_.size();
  const char c = buf_[i];
  std::size_t j = i;
  while (j < n && buf_[j] == c) ++j;
  auto [can_open, can_close] = flanking(i, j);
  // A run that cannot close, with no run after it that may, can never pair: it is text.
  if (!can_close && j >= last_closer_end(c)) can_open = false;

  if (!can_open && !can_close) {
    append_text(src(i), src(j));
    return j;
  }
  append_event(EventKind::Text, src(i), src(j));
  const int node = tail_;
  nodes_[static_cast<std::size_t>(node)].pinned = true;
  {
    Delimiter d;
    d.node = node;
    d.ch = c;
    d.orig = d.len = j - i;
    d.can_open = can_open;
    d.can_close = can_close;
    d.prev = delim_tail_;
    const int idx = static_cast<int>(delims_.size());
    delims_.push_back(d);
    if (delim_tail_ >= 0) delims_[static_cast<std::size_t>(delim_tail_)].next = idx;
    delim_tail_ = idx;
    if (outer_.closer == -1) outer_.closer = idx;
  }
  return j;
}

std::size_t InlineParser::try_autolink(std::size_t i, std::size_t pending) {
  const std::size_t n = buf_.size();
  const std::size_t j = i + 1;
  LinkKind kind = LinkKind::Autolink;
  std::size_t end = npos;
  // Absolute URI: a scheme of 2 to 32 characters, ":", then no space, control, "<" or ">".
  if (j < n && is_ascii_alpha(buf_[j])) {
    std::size_t k = j + 1;
    while (k < n && k - j <= 32 &&
           (is_ascii_alnum(buf_[k]) || buf_[k] == '+' || buf_[k] == '.' || buf_[k] == '-'))
      ++k;
    const std::size_t scheme_len = k - j;
    if (scheme_len >= 2 && scheme_len <= 32 && k < n && buf_[k] == ':') {
      for (++k; k < n; ++k) {
        const unsigned char ch = static_cast<unsigned char>(buf_[k]);
        if (ch == '>') {
          end = k + 1;
          break;
        }
        if (ch <= 0x20 || ch == '<' || ch == 0x7F) break;
      }
    }
  }
  // E-mail address.
  if (end == npos) {
    static constexpr std::string_view kLocalPunct = ".!#$%&'*+/=?^_`{|}~-";
    std::size_t k = j;
    while (k < n && (is_ascii_alnum(buf_[k]) || kLocalPunct.find(buf_[k]) != npos)) ++k;
    if (k > j && k < n && buf_[k] == '@') {
      ++k;
      while (k < n && is_ascii_alnum(buf_[k])) {
        const std::size_t label_start = k;
        while (k < n && k - label_start < 63 && (is_ascii_alnum(buf_[k]) || buf_[k] == '-')) ++k;
        if (buf_[k - 1] == '-' || k >= n) break;
        if (buf_[k] == '.') {
          ++k;
          continue;
        }
        if (buf_[k] == '>') {
          end = k + 1;
          kind = LinkKind::Email;
        }
        break;
      }
    }
  }
  if (end == npos) return npos;

  add_text(pending, i);
  Event start = make_event(EventKind::Start, i, end);
  start.tag = Tag::Link;
  start.link_kind = kind;
  start.text = source_.substr(start.start + 1, end - i - 2);
  append_node(start);
  add_text(i + 1, end - 1);
  Event close = start;
  close.kind = EventKind::End;
  append_node(close);
  return end;
}

std::size_t InlineParser::skip_html_space(std::size_t i) const {
  FlatText t{buf_};
  return skip_space_one_line_ending(t, i);
}

std::size_t InlineParser::scan_html(std::size_t i) {
  const std::size_t n = buf_.size();
  const std::string_view b = buf_;
  if (i + 1 >= n) return npos;
  const char c = buf_[i + 1];
  if (is_ascii_alpha(c)) return scan_open_tag(i);
  if (c == '/') {
    std::size_t k = i + 2;
    if (k >= n || !is_ascii_alpha(buf_[k])) return npos;
    while (k < n && (is_ascii_alnum(buf_[k]) || buf_[k] == '-')) ++k;
    k = skip_html_space(k);
    return k < n && buf_[k] == '>' ? k + 1 : npos;
  }
  if (c == '?') {
    const std::size_t f = pi_end_.find(b, i + 2);
    return f == npos ? npos : f + 2;
  }
  if (c != '!') return npos;
  if (b.substr(i, 4) == "<!--") {
    if (b.substr(i + 4, 1) == ">") return i + 5;
    if (b.substr(i + 4, 2) == "->") return i + 6;
    const std::size_t f = comment_end_.find(b, i + 4);
    return f == npos ? npos : f + 3;
  }
  if (b.substr(i, 9) == "<![CDATA[") {
    const std::size_t f = cdata_end_.find(b, i + 9);
    return f == npos ? npos : f + 3;
  }
  if (i + 2 < n && is_ascii_alpha(buf_[i + 2])) {
    const std::size_t f = declaration_end_.find(b, i + 3);
    return f == npos ? npos : f + 1;
  }
  return npos;
}

std::size_t InlineParser::scan_open_tag(std::size_t i) {
  const std::size_t n = buf_.size();
  std::size_t k = i + 1;
  while (k < n && (is_ascii_alnum(buf_[k]) || buf_[k] == '-')) ++k;
  for (;;) {
    const std::size_t ws = skip_html_space(k);
    if (ws < n && buf_[ws] == '>') return ws + 1;
    if (ws + 1 < n && buf_[ws] == '/' && buf_[ws + 1] == '>') return ws + 2;
    if (ws == k || ws >= n) return npos;  // attributes are separated by white space
    const char first = buf_[ws];
    if (!is_ascii_alpha(first) && first != '_' && first != ':') return npos;
    k = ws + 1;
    while (k < n && (is_ascii_alnum(buf_[k]) || buf_[k] == '_' || buf_[k] == '.' ||
                     buf_[k] == ':' || buf_[k] == '-'))
      ++k;
    std::size_t v = skip_html_space(k);
    if (v >= n || buf_[v] != '=') continue;
    v = skip_html_space(v + 1);
    if (v >= n) return npos;
    const char q = buf_[v];
    if (q == '"' || q == '\'') {
      const std::size_t close = buf_.find(q, v + 1);
      if (close == npos) return npos;
      k = close + 1;
    } else {
      static constexpr std::string_view kUnquotedStop = " \t\n\"'=<>`";
      const std::size_t s = v;
      while (v < n && kUnquotedStop.find(buf_[v]) == npos) ++v;
      if (v == s) return npos;
      k = v;
    }
  }
}

std::string_view InlineParser::decoded(std::size_t a, std::size_t b) {
  if (a >= b) return {};
  if (!same_line(a, b)) return out_.keep(decode_text(joined(a, b)));
  const std::string_view raw = buf_.substr(a, b - a);
  if (!has_escape_or_reference(raw)) return source_.substr(src(a), b - a);
  std::string text = decode_text(raw);
  if (text == raw) return source_.substr(src(a), b - a);
  return out_.keep(std::move(text));
}

bool InlineParser::try_inline_link(std::size_t i, std::size_t& end, std::string_view& dest,
                                   std::string_view& title) {
  const std::size_t n = buf_.size();
  if (i + 1 >= n || buf_[i + 1] != '(') return false;
  FlatText t{buf_};
  const std::size_t p = skip_space_one_line_ending(t, i + 2);
  std::size_t dest_start = p;
  std::size_t dest_end = p;
  std::size_t title_start = 0;
  std::size_t title_end = 0;
  std::size_t q = p;
  if (p < n && buf_[p] != ')') {
    const std::size_t after_dest = scan_destination(t, p, dest_start, dest_end);
    if (after_dest == npos) return false;
    q = skip_space_one_line_ending(t, after_dest);
    if (q > after_dest && q < n && buf_[q] != ')') {
      const std::size_t after_title = scan_title(t, q, title_start, title_end);
      if (after_title == npos) return false;
      q = skip_space_one_line_ending(t, after_title);
    }
  }
  if (q >= n || buf_[q] != ')') return false;
  dest = decoded(dest_start, dest_end);
  title = decoded(title_start, title_end);
  end = q + 1;
  return true;
}

bool InlineParser::try_reference_link(std::size_t i, const Bracket& opener, std::size_t& end,
                                      std::size_t& consumed, LinkKind& kind, std::string_view& dest,
                                      std::string_view& title) {
  const std::size_t n = buf_.size();
  const std::string_view b = buf_;
  std::string_view label;
  bool label_is_text = true;
  kind = LinkKind::Shortcut;
  end = i + 1;
  consumed = end;
  if (i + 1 < n && buf_[i + 1] == '[') {
    if (i + 2 < n && buf_[i + 2] == ']') {
      // The link's range ends at the text's "]": the "[]" after it is consumed but not
      // covered.
      kind = LinkKind::Collapsed;
      consumed = i + 3;
    } else {
      FlatText t{buf_};
      const std::size_t after = scan_label(t, i + 1);
      if (after != npos) {
        kind = LinkKind::Reference;
        end = consumed = after;
        label = b.substr(i + 2, after - 1 - (i + 2));
        label_is_text = false;
      }
    }
  }
  if (definitions_.empty()) return false;
  if (label_is_text) {
    // The link text serves as the label only when it holds no other bracket.
    const std::size_t text_start = opener.pos + (opener.image ? 2 : 1);
    if (opener.bracket_after || i - text_start > kMaxLabelLength) return false;
    label = b.substr(text_start, i - text_start);
  }
  const auto it = definitions_.find(normalize_label(label));
  if (it == definitions_.end()) return false;
  // Each definition's texts are stored once, however often it is used.
  const LinkDefinition& def = it->second;
  auto [kept, fresh] = scratch_.kept_definitions.try_emplace(&def);
  if (fresh) {
    kept->second.first = def.destination.empty() ? std::string_view{} : out_.keep(def.destination);
    kept->second.second = def.title.empty() ? std::string_view{} : out_.keep(def.title);
  }
  dest = kept->second.first;
  title = kept->second.second;
  return true;
}

bool InlineParser::handle_close_bracket(std::size_t i, std::size_t& end) {
  if (brackets_.empty()) return false;
  const Bracket opener = brackets_.back();
  brackets_.pop_back();
  if (!opener.active) return false;
  std::string_view dest;
  std::string_view title;
  LinkKind kind = LinkKind::Inline;
  std::size_t range_end = 0;  // end of the link's range; `end` is where scanning resumes
  if (try_inline_link(i, end, dest, title)) {
    range_end = end;
  } else if (!try_reference_link(i, opener, range_end, end, kind, dest, title)) {
    return false;
  }

  Event start;
  start.kind = EventKind::Start;
  start.tag = opener.image ? Tag::Image : Tag::Link;
  start.link_kind = kind;
  start.text = dest;
  start.detail = out_.add_title(title);
  start.start = src(opener.pos);
  start.end = src(range_end - 1) + 1;
  set_event(nodes_[static_cast<std::size_t>(opener.node)], start);
  Event close = start;
  close.kind = EventKind::End;
  append_node(close);
  process_emphasis(opener.delim_bottom);
  if (!opener.image && !brackets_.empty()) {
    // No links inside links: every earlier "[" can no longer make a link. Inactive link
    // brackets always lie below the active ones, so the walk stops at the first one.
    const Bracket& top = brackets_.back();
    int k = top.image ? top.prev_link : static_cast<int>(brackets_.size()) - 1;
    while (k >= 0 && brackets_[static_cast<std::size_t>(k)].active) {
      brackets_[static_cast<std::size_t>(k)].active = false;
      k = brackets_[static_cast<std::size_t>(k)].prev_link;
    }
  }
  return true;
}

void InlineParser::push_bracket(int node, std::size_t pos, bool image) {
  nodes_[static_cast<std::size_t>(node)].pinned = true;
  Bracket b;
  b.node = node;
  b.pos = pos;
  b.image = image;
  b.delim_bottom = delim_tail_;
  if (!brackets_.empty()) {
    Bracket& top = brackets_.back();
    top.bracket_after = true;
    b.prev_link = top.image ? top.prev_link : static_cast<int>(brackets_.size()) - 1;
  }
  brackets_.push_back(b);
}

void InlineParser::process_emphasis(int bottom) {
  // The outer pass has not reached the delimiters above `bottom` (a bracket held them);
  // they are resolved here and leave the stack.
  if (outer_.closer > bottom) outer_.closer = -1;
  if (delim_tail_ <= bottom) return;
  EmphasisPass pass(bottom);
  pass.closer = delim_tail_;
  while (delims_[static_cast<std::size_t>(pass.closer)].prev > bottom)
    pass.closer = delims_[static_cast<std::size_t>(pass.closer)].prev;
  resolve_emphasis(pass);
  while (delim_tail_ > bottom) remove_delimiter(delim_tail_);
}

void InlineParser::resolve_emphasis(EmphasisPass& pass) {
  const int bottom = pass.bottom;
  auto& openers_bottom = pass.openers_bottom;
  int& closer = pass.closer;
  while (closer != -1) {
    Delimiter& c = delims_[static_cast<std::size_t>(closer)];
    if (!c.can_close) {
      closer = c.next;
      continue;
    }
    const int kind = c.ch == '*' ? 0 : c.ch == '_' ? 1 : 2;
    int& floor = openers_bottom[kind][c.can_open ? 1 : 0][c.orig % 3];
    int opener = c.prev;
    while (opener > bottom && opener > floor) {
      const Delimiter& o = delims_[static_cast<std::size_t>(opener)];
      if (o.ch == c.ch && o.can_open) {
        // A run that can both open and close matches only when the lengths do not add
        // up to a multiple of 3, unless both are multiples of 3.
        const bool blocked = c.ch != '~' && (o.can_close || c.can_open) &&
                             (o.orig + c.orig) % 3 == 0 && !(o.orig % 3 == 0 && c.orig % 3 == 0);
        if (!blocked) break;
      }
      opener = o.prev;
    }

    if (opener > bottom && opener > floor) {
      Delimiter& o = delims_[static_cast<std::size_t>(opener)];
      const std::size_t use = c.ch == '~' ? 2 : (o.len >= 2 && c.len >= 2 ? 2 : 1);
      const Tag tag = c.ch == '~' ? Tag::Strikethrough : use == 2 ? Tag::Strong : Tag::Emphasis;
      // The runs' nodes are Text nodes of the source: their texts shrink with their ranges.
      Node& oe = nodes_[static_cast<std::size_t>(o.node)];
      Node& ce = nodes_[static_cast<std::size_t>(c.node)];
      o.len -= use;
      oe.end -= use;
      c.len -= use;
      ce.start += use;
      Event s;
      s.kind = EventKind::Start;
      s.tag = tag;
      s.start = oe.end;
      s.end = ce.start;
      Event e = s;
      e.kind = EventKind::End;
      const int onode = o.node;
      const int cnode = c.node;
      insert_after(onode, s);
      insert_before(cnode, e);
      for (int d = c.prev; d != opener;) {
        const int p = delims_[static_cast<std::size_t>(d)].prev;
        remove_delimiter(d);
        d = p;
      }
      if (o.len == 0) {
        unlink_node(onode);
        remove_delimiter(opener);
      }
      if (c.len == 0) {
        const int next = c.next;
        unlink_node(cnode);
        remove_delimiter(closer);
        closer = next;
      }
    } else {
      floor = c.prev;
      const int next = c.next;
      if (!c.can_open) remove_delimiter(closer);
      closer = next;
    }
  }
}

void InlineParser::emit_text() {
  if (!have_text_) return;
  if (text_stored_) text_.text = out_.keep(scratch_.merged);
  out_.events.push_back(text_);
  have_text_ = false;
  text_stored_ = false;
  scratch_.merged.clear();
}

bool InlineParser::emit_nodes(std::size_t most) {
  std::string& merged = scratch_.merged;  // the merged text once a part is not a source view
  for (std::size_t k = 0; cursor_ != -1 && k < most; ++k) {
    const Node& node = nodes_[static_cast<std::size_t>(cursor_)];
    cursor_ = node.next;
    const Event ev = event_of(node);
    if (ev.kind != EventKind::Text) {
      emit_text();
      out_.events.push_back(ev);
      continue;
    }
    if (ev.start == ev.end && ev.text.empty()) continue;
    if (have_text_ && text_.end == ev.start) {
      // Adjacent pieces of text become one event.
      if (!text_stored_ && !node.stored) {
        text_.text = source_.substr(text_.start, ev.end - text_.start);
      } else {
        if (!text_stored_) merged.assign(text_.text);
        text_stored_ = true;
        merged += ev.text;
      }
      text_.end = ev.end;
      continue;
    }
    emit_text();
    text_ = ev;
    have_text_ = true;
    text_stored_ = node.stored;
    if (text_stored_) merged.assign(ev.text);
  }
  return cursor_ != -1;
}

}  // namespace

std::string normalize_label(std::string_view label) {
  const std::string folded = unicode::case_fold(label);
  std::string out;
  out.reserve(folded.size());
  bool space = false;
  std::size_t i = 0;
  while (i < folded.size()) {
    std::size_t len = 1;
    const char32_t cp = unicode::decode(folded, i, len);
    if (is_md_whitespace(cp) || cp == '\v') {
      space = !out.empty();
    } else {
      if (space) out.push_back(' ');
      space = false;
      out.append(folded, i, len);
    }
    i += len;
  }
  return out;
}

std::size_t parse_link_reference_definition(std::string_view source, Lines lines, std::size_t first,
                                            std::string& label, LinkDefinition& def) {
  if (first >= lines.size()) return 0;
  LineText t(source, lines, first);
  std::size_t i = skip_blanks(t, 0);
  if (!t.has(i) || t.at(i) != '[') return 0;
  const std::size_t after_label = scan_label(t, i);
  if (after_label == npos || !t.has(after_label) || t.at(after_label) != ':') return 0;

  const std::size_t p = skip_space_one_line_ending(t, after_label + 1);
  std::size_t dest_start = 0;
  std::size_t dest_end = 0;
  const std::size_t after_dest = scan_destination(t, p, dest_start, dest_end);
  if (after_dest == npos) return 0;
  // The destination ends at white space or at the end of its line.
  if (t.has(after_dest) && !is_line_space(t.at(after_dest))) return 0;

  std::size_t dest_line_end = skip_blanks(t, after_dest);
  const bool dest_ends_line = !t.has(dest_line_end) || t.at(dest_line_end) == '\n';

  // An optional title, separated from the destination by white space; only blanks may
  // follow it on its last line.
  std::size_t end = npos;
  std::size_t title_start = 0;
  std::size_t title_end = 0;
  const std::size_t q = skip_space_one_line_ending(t, after_dest);
  if (q > after_dest && t.has(q)) {
    const std::size_t after_title = scan_title(t, q, title_start, title_end);
    if (after_title != npos) {
      const std::size_t r = skip_blanks(t, after_title);
      if (!t.has(r) || t.at(r) == '\n') end = r;
    }
  }
  if (end == npos) {
    // Without a valid title the definition ends with the destination's line; a title
    // that started on that same line spoils it.
    if (!dest_ends_line) return 0;
    end = dest_line_end;
    title_start = title_end = 0;
  }

  label = t.text(i + 1, after_label - 1);
  def.destination = decode_text(t.text(dest_start, dest_end));
  def.title = decode_text(t.text(title_start, title_end));
  return t.lines_through(end);
}

struct InlineScratch::Active {
  std::optional<InlineParser> parser;
};

InlineScratch::InlineScratch() : buffers(std::make_unique<Buffers>()), active(std::make_unique<Active>()) {}
InlineScratch::~InlineScratch() = default;

void InlineScratch::begin(std::string_view source, Lines lines,
                          const LinkDefinitions& definitions, EventList& out, std::size_t first_start) {
  active->parser.emplace(source, lines, first_start, definitions, out, *buffers);
}

bool InlineScratch::step() {
  if (!active->parser) return false;
  if (active->parser->step()) return true;
  active->parser.reset();
  return false;
}

void parse_inlines(std::string_view source, Lines lines,
                   const LinkDefinitions& definitions, EventList& out) {
  InlineScratch scratch;
  parse_inlines(source, lines, definitions, out, scratch);
}

void parse_inlines(std::string_view source, Lines lines,
                   const LinkDefinitions& definitions, EventList& out, InlineScratch& scratch) {
  if (lines.empty()) return;
  scratch.begin(source, lines, definitions, out);
  while (scratch.step()) {
  }
}

}  // namespace zymc::md
