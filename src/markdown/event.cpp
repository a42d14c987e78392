// parse_events and EventStream: build the block tree, then walk it once (iteratively)
// and emit the block events, handing every leaf's content to the inline parser; the
// stream takes that walk a step at a time, as its reader asks for events.
#include "markdown/event.hpp"

#include <algorithm>
#include <cstring>
#include <span>
#include <string>

#include "markdown/block_scan.hpp"
#include "markdown/blocks.hpp"
#include "markdown/inlines.hpp"
#include "text/nul_text.hpp"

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
  // With `lazy`, the tree is built as the walk goes (`tree` is lazy's tree).
  Emitter(std::string_view source, Tree& tree, EventList& out, blocks::LazyTree* lazy = nullptr)
      : s_(source), tree_(tree), out_(out), lazy_(lazy) {}

  void run() {
    while (step()) {
    }
  }

  // Makes the events of the next step of the walk over the blocks: a block's start (with
  // the whole content of a leaf other than a table), one row of a table, or the ends of the
  // blocks that close there. Returns false when nothing is left.
  bool step() {
    if (leaf_open_) {
      // A long paragraph or heading: its inline events a piece at a time.
      if (scratch_.step()) return true;
      leaf_open_ = false;
      if (leaf_end_) push(EventKind::End, leaf_end_start_, leaf_end_end_).tag = Tag::Paragraph;
      return true;
    }
    if (!started_) {
      started_ = true;
      while (lazy_ != nullptr && tree_.document.first_child == kNone && lazy_->step()) {
      }
      cur_ = tree_.document.first_child;
    }
    if (cur_ == kNone) return false;
    if (!entered_) {
      settle(cur_);
      enter(cur_);
      entered_ = true;
      row_ = 0;
      return true;
    }
    const Node& nd = node(cur_);
    if (nd.kind == Kind::Table && row_ < nd.count) {
      table_row(nd, row_++);
      return true;
    }
    if (nd.first_child != kNone) {
      cur_ = nd.first_child;
      entered_ = false;
      return true;
    }
    std::int32_t n = cur_;
    leave(n);
    while (sibling_after(n) == kNone) {
      n = node(n).parent;
      if (n == 0 || n == kNone) {
        cur_ = kNone;
        return true;
      }
      leave(n);
    }
    cur_ = node(n).next;
    entered_ = false;
    // The walk has passed every block before this top-level one.
    if (lazy_ != nullptr && node(cur_).parent == 0) lazy_->release_before(cur_);
    return true;
  }

  // The info string and the text of a fenced code block, as its events give them.
  std::string_view code_info(const Node& n) { return info_string(n); }
  void append_code_text(const Node& n, std::string& text) const {
    for (std::uint32_t i = 0; i < n.count; ++i) {
      const blocks::RawLine& r = tree_.raw[n.first + i];
      if (raw_line_is_source(r, true)) {
        text.append(s_.substr(r.start, r.line_end - r.start));
      } else {
        append_raw_line(r, true, text);
      }
    }
  }

 private:
  const Node& node(std::int32_t i) const { return tree_.node(i); }

  // A top-level block of a lazy tree is read to its end before its events are made: they
  // carry its range, a list's tightness and a leaf's lines.
  void settle(std::int32_t id) {
    if (lazy_ == nullptr || node(id).parent != 0) return;
    while (node(id).open && lazy_->step()) {
    }
  }
  // The block after `id` among its siblings, reading on for the next top-level block.
  std::int32_t sibling_after(std::int32_t id) {
    if (lazy_ != nullptr && node(id).parent == 0) {
      while (node(id).next == kNone && lazy_->step()) {
      }
    }
    return node(id).next;
  }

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

  // Whether `lines` are one line of plain text (starting at `first_start` when that is
  // given), and if so its Text event.
  bool plain_text(Lines lines, std::size_t first_start = std::string_view::npos) {
    if (lines.size() != 1) return false;
    Segment line = lines.front();
    if (first_start != std::string_view::npos) line.start = first_start;
    if (!is_plain_line(s_, line)) return false;
    Event& t = push(EventKind::Text, line.start, line.end);
    t.text = s_.substr(line.start, line.end - line.start);
    return true;
  }

  // The inline events of a table cell, at once.
  void inlines(Lines lines) {
    if (!plain_text(lines)) parse_inlines(s_, lines, tree_.definitions, out_, scratch_);
  }

  // The inline events of a paragraph or heading, step by step (see step()); then, for a
  // paragraph that shows, its end event over [end_start, end).
  void leaf_inlines(Lines lines, std::size_t first_start, bool paragraph_end,
                    std::size_t end_start, std::size_t end) {
    leaf_end_ = paragraph_end;
    leaf_end_start_ = end_start;
    leaf_end_end_ = end;
    if (plain_text(lines, first_start)) {
      if (paragraph_end) push(EventKind::End, end_start, end).tag = Tag::Paragraph;
      return;
    }
    scratch_.begin(s_, lines, tree_.definitions, out_, first_start);
    leaf_open_ = true;
  }

  // The content lines of a paragraph or heading.
  Lines lines_of(const Node& n) const { return tree_.segments.lines(n.first, n.count); }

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
        if (e.kind == EventKind::Start) {
          // The table's alignments join the list's as its events are made.
          const blocks::NodeExtra& x = tree_.extra_of(n);
          out_.tables.push_back({static_cast<std::uint32_t>(out_.alignments.size()), x.column_count});
          const auto first = tree_.alignments.begin() + x.align_index;
          out_.alignments.insert(out_.alignments.end(), first, first + x.column_count);
        }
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
        if (n.count > 0) leaf_inlines(lines_of(n), std::string_view::npos, false, 0, 0);
        break;
      case Kind::CodeBlock: raw_lines(n, EventKind::Text, true); break;
      case Kind::HtmlBlock: raw_lines(n, EventKind::Html, false); break;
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
          // The paragraph's lines from the text after the marker; a first line that holds
          // nothing more is left out.
          Lines lines = lines_of(n);
          if (rest >= first.end) {
            lines = lines.from(1);
            rest = lines.front().start;
          }
          if (!hidden) push(EventKind::Start, rest, n.end).tag = Tag::Paragraph;
          leaf_inlines(lines, rest, !hidden, rest, n.end);
          return;
        }
      }
    }
    if (!hidden) push_tag(EventKind::Start, Tag::Paragraph, n);
    leaf_inlines(lines_of(n), std::string_view::npos, !hidden, n.start, n.end);
  }

  // Whether a line of a code or HTML block reads as its source: no tab split by the
  // indentation, no "\r\n" ending, no NUL, and a line ending wherever the text needs one
  // (code text always ends each line with "\n").
  bool raw_line_is_source(const blocks::RawLine& r, bool force_newline) const {
    const std::size_t after = r.end;
    const bool crlf = after < s_.size() && s_[after] == '\r';
    const bool has_nl = r.line_end > r.end;
    const bool nul = std::memchr(s_.data() + r.start, '\0', r.end - r.start) != nullptr;
    return r.spaces == 0 && !crlf && !nul && (has_nl || !force_newline);
  }
  // The text of such a line written out: the blanks of a split tab, NUL characters as
  // U+FFFD (as everywhere in CommonMark text), one "\n" at its end.
  void append_raw_line(const blocks::RawLine& r, bool force_newline, std::string& t) const {
    t.append(r.spaces, ' ');
    text::append_nul_replaced(t, s_.substr(r.start, r.end - r.start));
    if (r.line_end > r.end || force_newline) t.push_back('\n');
  }

  // One event per line of a code or HTML block; its text views the source where it can.
  void raw_lines(const Node& n, EventKind kind, bool force_newline) {
    for (std::uint32_t i = 0; i < n.count; ++i) {
      const blocks::RawLine& r = tree_.raw[n.first + i];
      Event& e = push(kind, r.start, r.line_end);
      if (raw_line_is_source(r, force_newline)) {
        e.text = s_.substr(r.start, r.line_end - r.start);
      } else {
        std::string t;
        append_raw_line(r, force_newline, t);
        e.text = out_.keep(std::move(t));
      }
    }
  }

  void table_row(const Node& n, std::uint32_t k) {
    const bool head = k == 0;
    const blocks::TableRow& row = tree_.rows[n.first + k];
    Event& rs = push(EventKind::Start, row.start, row.end);
    rs.tag = head ? Tag::TableHead : Tag::TableRow;
    scan::split_row(s_, row.start, row.content_end, cells_);
    // Cells beyond the table's columns are dropped; missing ones are empty, at the row's end.
    cells_.resize(row.cell_count, scan::Cell{row.end, row.end, row.end, row.end});
    for (const scan::Cell& c : cells_) {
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
  blocks::LazyTree* lazy_;
  std::vector<scan::Cell> cells_;
  std::vector<Segment> cell_lines_;
  InlineScratch scratch_;  // reused by every leaf of this document
  // A paragraph or heading whose inline events are being made, and whether a paragraph
  // end event over [leaf_end_start_, leaf_end_end_) follows them.
  bool leaf_open_ = false;
  bool leaf_end_ = false;
  std::size_t leaf_end_start_ = 0;
  std::size_t leaf_end_end_ = 0;
  // Where the walk stands: the block, whether its start is made, the next table row.
  bool started_ = false;
  std::int32_t cur_ = kNone;
  bool entered_ = false;
  std::uint32_t row_ = 0;
};

std::vector<SourceRange> sorted_definitions(blocks::Tree& tree) {
  std::vector<SourceRange> out = std::move(tree.definition_ranges);
  std::sort(out.begin(), out.end(), [](const SourceRange& a, const SourceRange& b) { return a.start < b.start; });
  return out;
}

}  // namespace

EventList parse_events(std::string_view source) {
  blocks::Tree tree = blocks::build(source);
  EventList out;
  Emitter(source, tree, out).run();
  out.definitions = sorted_definitions(tree);
  return out;
}

// A source whose blocks do not depend on what follows them has its tree built as the walk
// goes, the blocks passed freed; any other has it built whole first.
struct EventStream::Impl {
  Impl(std::string_view source, EventList& out)
      : lazy(blocks::LazyTree::fits(source) ? std::make_unique<blocks::LazyTree>(source) : nullptr),
        whole(lazy ? blocks::Tree() : blocks::build(source)),
        tree(lazy ? lazy->tree() : whole),
        emitter(source, tree, out, lazy.get()) {}
  std::unique_ptr<blocks::LazyTree> lazy;
  blocks::Tree whole;
  blocks::Tree& tree;
  Emitter emitter;
};

EventStream::EventStream(std::string_view source) : impl_(std::make_unique<Impl>(source, list_)) {
  // (A lazy tree has no definition.)
  list_.definitions = sorted_definitions(impl_->tree);
}

EventStream::~EventStream() = default;

bool EventStream::fill(std::size_t i) {
  while (i >= list_.events.size())
    if (!impl_->emitter.step()) return false;
  return true;
}

std::size_t EventStream::count() {
  while (impl_->emitter.step()) {
  }
  return list_.events.size();
}

std::vector<EventStream::FencedBlock> EventStream::fenced_block_heads() {
  std::vector<FencedBlock> out;
  // A lazy tree's source has no fenced block.
  if (impl_->lazy) return out;
  const Tree& tree = impl_->tree;
  // Blocks in document order: depth first over the links, without recursion.
  std::int32_t n = tree.document.first_child;
  while (n != kNone) {
    const Node& nd = tree.node(n);
    if (nd.kind == Kind::CodeBlock && nd.fenced) {
      FencedBlock block;
      block.start = nd.start;
      block.info = impl_->emitter.code_info(nd);
      block.node = n;
      out.push_back(std::move(block));
    }
    if (nd.first_child != kNone) {
      n = nd.first_child;
      continue;
    }
    while (n != kNone && tree.node(n).next == kNone) {
      n = tree.node(n).parent;
      if (n == 0) n = kNone;
    }
    if (n != kNone) n = tree.node(n).next;
  }
  return out;
}

void EventStream::fill_fenced_text(FencedBlock& block) {
  impl_->emitter.append_code_text(impl_->tree.node(block.node), block.text);
}

}  // namespace zymc::md
