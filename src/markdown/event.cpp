// parse_events: builds the block tree, then walks it once (iteratively) and emits the
// block events, handing every leaf's content to the inline parser.
#include "markdown/event.hpp"

#include <algorithm>
#include <cstring>
#include <string>

#include "markdown/blocks.hpp"
#include "markdown/huge_pages.hpp"
#include "markdown/inlines.hpp"

namespace zymc::md {

namespace {

using blocks::Kind;
using blocks::kNone;
using blocks::Node;
using blocks::Tree;

bool is_ascii_punct(char c) {
  return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') ||
         (c >= '{' && c <= '~');
}

// Bytes that may start or end inline markup (emphasis, strikethrough, code, links,
// images, autolinks, raw HTML, entities, escapes) or need replacing (NUL).
struct InlineSpecials {
  bool table[256] = {};
  InlineSpecials() {
    for (unsigned char c : std::string_view("\\`*_~[]!<&", 11)) table[c] = true;
    table[0] = true;
  }
};

// One line without any such byte and without trailing blanks is a single Text event;
// the inline parser would say the same, so it is not called for it.
bool is_plain_line(std::string_view s, Segment seg) {
  static const InlineSpecials specials;
  if (seg.end <= seg.start) return false;
  char last = s[seg.end - 1];
  if (last == ' ' || last == '\t') return false;
  for (std::size_t i = seg.start; i < seg.end; ++i)
    if (specials.table[static_cast<unsigned char>(s[i])]) return false;
  return true;
}

class Emitter {
 public:
  Emitter(std::string_view source, Tree& tree, EventList& out)
      : s_(source), tree_(tree), out_(out) {}

  void run() {
    std::int32_t n = tree_.nodes[0].first_child;
    while (n != kNone) {
      enter(n);
      const Node& nd = node(n);
      if (nd.first_child != kNone) {
        n = nd.first_child;
        continue;
      }
      leave(n);
      while (n != kNone && node(n).next == kNone) {
        n = node(n).parent;
        if (n == 0 || n == kNone) return;
        leave(n);
      }
      if (n != kNone) n = node(n).next;
    }
  }

 private:
  const Node& node(std::int32_t i) const { return tree_.nodes[static_cast<std::size_t>(i)]; }

  // Built in place: the event list is the largest thing the parser writes.
  Event& push(EventKind kind, std::size_t start, std::size_t end) {
    Event& e = out_.events.emplace_back();
    e.kind = kind;
    e.start = start;
    e.end = end;
    return e;
  }

  Event& push_tag(EventKind kind, Tag tag, const Node& n) {
    Event& e = push(kind, n.start, n.end);
    e.tag = tag;
    return e;
  }

  void inlines(const std::vector<Segment>& lines) {
    if (lines.size() == 1 && is_plain_line(s_, lines.front())) {
      Event& t = push(EventKind::Text, lines.front().start, lines.front().end);
      t.text = s_.substr(lines.front().start, lines.front().end - lines.front().start);
      return;
    }
    parse_inlines(s_, lines, tree_.definitions, out_, scratch_);
  }

  // The content lines of a paragraph or heading, in a reused buffer.
  const std::vector<Segment>& lines_of(const Node& n) {
    lines_.assign(tree_.segments.begin() + n.first, tree_.segments.begin() + n.first + n.count);
    return lines_;
  }

  // A paragraph directly inside an item of a tight list gives no paragraph events.
  bool paragraph_hidden(const Node& n) const {
    if (n.parent == kNone) return false;
    const Node& p = node(n.parent);
    if (p.kind != Kind::Item || p.parent == kNone) return false;
    return node(p.parent).tight;
  }

  static Tag tag_of(const Node& n) {
    switch (n.kind) {
      case Kind::BlockQuote: return Tag::BlockQuote;
      case Kind::List: return Tag::List;
      case Kind::Item: return Tag::Item;
      case Kind::Heading: return Tag::Heading;
      case Kind::CodeBlock: return Tag::CodeBlock;
      case Kind::HtmlBlock: return Tag::HtmlBlock;
      case Kind::Table: return Tag::Table;
      default: return Tag::Paragraph;
    }
  }

  void fill_tag_data(Event& e, const Node& n) {
    switch (n.kind) {
      case Kind::List:
        e.ordered = n.ordered;
        e.detail = static_cast<std::uint32_t>(tree_.extra_of(n).number);
        break;
      case Kind::Heading:
        e.heading_level = static_cast<std::uint8_t>(n.level);
        e.detail = out_.add_title(tree_.extra_of(n).heading_id);
        break;
      case Kind::CodeBlock:
        e.fenced = n.fenced;
        if (n.fenced) e.text = info_string(n);
        break;
      case Kind::Table:
        if (e.kind == EventKind::Start)
          out_.tables.push_back({tree_.extra_of(n).align_index, tree_.extra_of(n).column_count});
        e.detail = static_cast<std::uint32_t>(out_.tables.size() - 1);
        break;
      default: break;
    }
  }

  void enter(std::int32_t id) {
    const Node& n = node(id);
    switch (n.kind) {
      case Kind::Paragraph:
        if (n.count == 0) return;  // only link reference definitions
        paragraph(id);
        return;
      case Kind::ThematicBreak: push(EventKind::Rule, n.start, n.end); return;
      case Kind::Document: return;
      default: break;
    }
    Event& e = push_tag(EventKind::Start, tag_of(n), n);
    fill_tag_data(e, n);
    switch (n.kind) {
      case Kind::Heading:
        if (n.count > 0) inlines(lines_of(n));
        break;
      case Kind::CodeBlock: raw_lines(n, EventKind::Text, true); break;
      case Kind::HtmlBlock: raw_lines(n, EventKind::Html, false); break;
      case Kind::Table: table(n); break;
      default: break;
    }
  }

  void leave(std::int32_t id) {
    const Node& n = node(id);
    switch (n.kind) {
      case Kind::Paragraph:
      case Kind::ThematicBreak:
      case Kind::Document: return;
      default: break;
    }
    Event& e = push_tag(EventKind::End, tag_of(n), n);
    fill_tag_data(e, n);
  }

  void paragraph(std::int32_t id) {
    const Node& n = node(id);
    const Node* parent = n.parent != kNone ? &node(n.parent) : nullptr;
    const bool hidden = paragraph_hidden(n);
    // "[ ]" or "[x]" opening the first paragraph of a list item is a task-list marker; it
    // comes before the paragraph, which then starts at the text after it.
    if (parent && parent->kind == Kind::Item && parent->first_child == id) {
      const Segment first = tree_.segments[n.first];
      std::size_t p = first.start;
      if (first.end - p >= 4 && s_[p] == '[' && s_[p + 2] == ']' &&
          (s_[p + 1] == ' ' || s_[p + 1] == 'x' || s_[p + 1] == 'X') &&
          (s_[p + 3] == ' ' || s_[p + 3] == '\t')) {
        std::size_t rest = p + 3;
        while (rest < first.end && (s_[rest] == ' ' || s_[rest] == '\t')) ++rest;
        if (rest < first.end || n.count > 1) {
          Event& m = push(EventKind::TaskListMarker, p, p + 3);
          m.checked = s_[p + 1] != ' ';
          task_lines_ = lines_of(n);
          task_lines_.front().start = rest;
          if (task_lines_.front().start >= task_lines_.front().end) task_lines_.erase(task_lines_.begin());
          if (!hidden) push(EventKind::Start, task_lines_.front().start, n.end).tag = Tag::Paragraph;
          inlines(task_lines_);
          if (!hidden) push(EventKind::End, task_lines_.front().start, n.end).tag = Tag::Paragraph;
          return;
        }
      }
    }
    if (!hidden) push_tag(EventKind::Start, Tag::Paragraph, n);
    inlines(lines_of(n));
    if (!hidden) push_tag(EventKind::End, Tag::Paragraph, n);
  }

  // One event per line of a code or HTML block. The text views the source unless a tab
  // was split by the indentation, the line ends in "\r\n", or the last line has no line
  // ending (code text always ends each line with "\n").
  void raw_lines(const Node& n, EventKind kind, bool force_newline) {
    for (std::uint32_t i = 0; i < n.count; ++i) {
      const blocks::RawLine& r = tree_.raw[n.first + i];
      std::size_t after = r.end;
      bool crlf = after < s_.size() && s_[after] == '\r';
      bool has_nl = r.line_end > r.end;
      // NUL characters are replaced with U+FFFD, as everywhere in CommonMark text.
      bool nul = std::memchr(s_.data() + r.start, '\0', r.end - r.start) != nullptr;
      Event& e = push(kind, r.start, r.line_end);
      if (r.spaces == 0 && !crlf && !nul && (has_nl || !force_newline)) {
        e.text = s_.substr(r.start, r.line_end - r.start);
      } else {
        std::string t(r.spaces, ' ');
        for (char c : s_.substr(r.start, r.end - r.start)) {
          if (c == '\0') {
            t += "\xEF\xBF\xBD";
          } else {
            t.push_back(c);
          }
        }
        if (has_nl || force_newline) t.push_back('\n');
        e.text = out_.keep(std::move(t));
      }
    }
  }

  void table(const Node& n) {
    bool head = true;
    for (std::uint32_t k = 0; k < n.count; ++k) {
      const blocks::TableRow& row = tree_.rows[n.first + k];
      Event& rs = push(EventKind::Start, row.start, row.end);
      rs.tag = head ? Tag::TableHead : Tag::TableRow;
      for (std::uint32_t i = 0; i < row.cell_count; ++i) {
        const blocks::TableCellRange& c = tree_.cells[row.first_cell + i];
        Event& cs = push(EventKind::Start, c.start, c.end);
        cs.tag = Tag::TableCell;
        if (c.content_end > c.content_start) {
          cell_lines_.assign(1, Segment{c.content_start, c.content_end});
          inlines(cell_lines_);
        }
        Event& ce = push(EventKind::End, c.start, c.end);
        ce.tag = Tag::TableCell;
      }
      Event& re = push(EventKind::End, row.start, row.end);
      re.tag = head ? Tag::TableHead : Tag::TableRow;
      head = false;
    }
  }

  // The info string of a fenced block with backslash escapes and entities resolved.
  std::string_view info_string(const Node& n) {
    const std::size_t info_start = tree_.extra_of(n).info_start;
    const std::size_t info_end = tree_.extra_of(n).info_end;
    std::string_view raw = s_.substr(info_start, info_end - info_start);
    if (raw.find('\\') == std::string_view::npos && raw.find('&') == std::string_view::npos) return raw;
    std::string out;
    for (std::size_t i = info_start; i < info_end;) {
      char c = s_[i];
      if (c == '\\' && i + 1 < info_end && is_ascii_punct(s_[i + 1])) {
        out.push_back(s_[i + 1]);
        i += 2;
      } else if (c == '&') {
        // An entity is at most 33 bytes up to its ";": look no further than that.
        const std::size_t near = std::min<std::size_t>(info_end - i, 34);
        std::size_t semi = s_.substr(i, near).find(';');
        if (semi != std::string_view::npos) semi += i;
        if (semi != std::string_view::npos) {
          // Entities are resolved by the inline parser, which knows the entity table.
          EventList tmp;
          std::vector<Segment> seg{Segment{i, semi + 1}};
          parse_inlines(s_, seg, tree_.definitions, tmp);
          if (tmp.events.size() == 1 && tmp.events[0].kind == EventKind::Text) {
            out.append(tmp.events[0].text);
          } else {
            std::string joined;
            for (const Event& e : tmp.events)
              if (e.kind == EventKind::Text) joined.append(e.text);
            out.append(joined);
          }
          i = semi + 1;
        } else {
          out.push_back(c);
          ++i;
        }
      } else {
        out.push_back(c);
        ++i;
      }
    }
    return out_.keep(std::move(out));
  }

  std::string_view s_;
  Tree& tree_;
  EventList& out_;
  std::vector<Segment> cell_lines_;
  std::vector<Segment> task_lines_;
  std::vector<Segment> lines_;
  InlineScratch scratch_;  // reused by every leaf of this document
};

}  // namespace

EventList parse_events(std::string_view source) {
  blocks::Tree tree = blocks::build(source);
  EventList out;
  // Address space only until used; capped for huge inputs.
  out.events.reserve(std::min<std::size_t>(source.size() / 6, 1u << 22) + 16);
  prefer_huge_pages(out.events);
  out.alignments = tree.alignments;
  Emitter(source, tree, out).run();
  out.definitions = std::move(tree.definition_ranges);
  std::sort(out.definitions.begin(), out.definitions.end(),
            [](const SourceRange& a, const SourceRange& b) { return a.start < b.start; });
  return out;
}

}  // namespace zymc::md
