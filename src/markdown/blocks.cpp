#include "markdown/blocks.hpp"

#include <algorithm>
#include <cstring>
#include <deque>
#include <string>

#include "markdown/block_scan.hpp"
#include "markdown/huge_pages.hpp"

namespace zymc::md::blocks {

namespace {

constexpr std::size_t kTabStop = 4;
constexpr std::size_t kCodeIndent = 4;

bool can_contain(Kind parent, Kind child) {
  switch (parent) {
    case Kind::Document:
    case Kind::BlockQuote:
    case Kind::Item: return child != Kind::Item;
    case Kind::List: return child == Kind::Item;
    default: return false;
  }
}

}  // namespace

// Builds the block tree one line at a time. Every line first walks the chain of open
// blocks to see which of them it continues, then opens new blocks, then hands the rest of
// the line to the deepest block (or continues a paragraph lazily). All loops are
// iterative: the depth of the input never reaches the C++ stack.
//
// A line costs what it holds, not how deep it stands: the chain of open blocks is kept as
// a list (open_), a blank line passes the lists and the items with content at its top in
// one jump, the blocks that a line leaves open take its end only when they close, and a
// blank line's mark on a block is taken off its ancestors through a note of where it was
// set. A line of many nested list markers and the blank or lazy lines after it thus cost
// no more than their length.
class Builder {
 public:
  // `lazy`: the reader takes the tree a top-level block at a time and hands back what it
  // has passed (release_before).
  Builder(std::string_view source, Tree& tree, bool lazy) : s_(source), tree_(tree), lazy_(lazy) {
    // Generous reservations cost only address space: untouched pages are never mapped.
    // (Capped, so a huge input does not ask for an absurd block up front.) The nodes get
    // about four bytes of it per byte of input: measured, a smaller reservation placed
    // the allocator's later large blocks so that more of them were mapped. The segments
    // get room for one line in two bytes, so a paragraph of short lines is not copied
    // into ever larger lists.
    tree_.nodes.reserve(std::min<std::size_t>(source.size() / 12, 1u << 20) + 16);
    tree_.segments = SegmentPool(source.size());
    tree_.segments.reserve(std::min<std::size_t>(source.size() / 2, 1u << 21) + 16);
    tree_.document = Node();
    tree_.document.kind = Kind::Document;
    tree_.document.end = source.size();
    open_.push_back(0);
    next_lf_ = next_of('\n', 0);
    next_cr_ = next_of('\r', 0);
  }

  void run() {
    while (step()) {
    }
  }

  // Reads the next line; once every line is read, closes every block and returns false.
  bool step() {
    if (pos_ >= s_.size()) {
      if (tip_ != kNone) {
        while (tip_ != kNone) tip_ = finalize(tip_);
        tree_.document.start = 0;
        tree_.document.end = s_.size();
      }
      return false;
    }
    // Lines end at "\n", "\r\n" or a lone "\r". The next line feed and the next carriage
    // return are each looked up only once the line start has passed them, so the text is
    // scanned once whatever its line ends.
    if (next_lf_ < pos_) next_lf_ = next_of('\n', pos_);
    if (next_cr_ < pos_) next_cr_ = next_of('\r', pos_);
    const std::size_t brk = std::min(next_lf_, next_cr_);
    ls_ = pos_;
    le_ = brk;
    if (brk == s_.size()) lend_ = brk;
    else if (s_[brk] == '\r' && brk + 1 < s_.size() && s_[brk + 1] == '\n') lend_ = brk + 2;
    else lend_ = brk + 1;
    process_line();
    pos_ = lend_;
    return true;
  }

  // Frees the blocks before top-level block `top`, and the lines, rows and extra data
  // that only they use.
  void release_before(std::int32_t top) {
    while (!marks_.empty() && marks_.front().id < top) marks_.pop_front();
    if (marks_.empty() || marks_.front().id != top) return;
    const Mark& m = marks_.front();
    tree_.nodes.release_before(static_cast<std::size_t>(top));
    tree_.segments.release_before(m.segments);
    tree_.raw.release_before(m.raw);
    tree_.rows.release_before(m.rows);
    tree_.extras.release_before(m.extras);
  }

 private:
  Node& node(std::int32_t i) { return tree_.node(i); }

  std::size_t next_of(char c, std::size_t from) const {
    if (from >= s_.size()) return s_.size();
    const void* p = std::memchr(s_.data() + from, c, s_.size() - from);
    return p == nullptr ? s_.size() : static_cast<std::size_t>(static_cast<const char*>(p) - s_.data());
  }

  char peek() const { return offset_ < le_ ? s_[offset_] : '\n'; }

  // The scan is remembered until the offset passes it, so deep containers do not rescan
  // the same indentation once per container.
  void find_first_nonspace() {
    if (first_nonspace_ > offset_) {
      indent_ = first_nonspace_column_ - column_;
      blank_ = first_nonspace_ >= le_;
      return;
    }
    std::size_t chars_to_tab = kTabStop - (column_ % kTabStop);
    first_nonspace_ = offset_;
    first_nonspace_column_ = column_;
    while (first_nonspace_ < le_) {
      char c = s_[first_nonspace_];
      if (c == ' ') {
        ++first_nonspace_;
        ++first_nonspace_column_;
        if (--chars_to_tab == 0) chars_to_tab = kTabStop;
      } else if (c == '\t') {
        ++first_nonspace_;
        first_nonspace_column_ += chars_to_tab;
        chars_to_tab = kTabStop;
      } else {
        break;
      }
    }
    indent_ = first_nonspace_column_ - column_;
    blank_ = first_nonspace_ >= le_;
  }

  // Advances by `count` characters, or by `count` columns when `columns` is set (a tab
  // may then be consumed only in part).
  void advance_offset(std::size_t count, bool columns) {
    while (count > 0 && offset_ < le_) {
      char c = s_[offset_];
      if (c == '\t') {
        std::size_t chars_to_tab = kTabStop - (column_ % kTabStop);
        if (columns) {
          partial_tab_ = chars_to_tab > count;
          std::size_t step = chars_to_tab < count ? chars_to_tab : count;
          column_ += step;
          if (!partial_tab_) ++offset_;
          count -= step;
        } else {
          partial_tab_ = false;
          column_ += chars_to_tab;
          ++offset_;
          --count;
        }
      } else {
        partial_tab_ = false;
        ++offset_;
        ++column_;
        --count;
      }
    }
  }

  std::int32_t add_child(std::int32_t parent, Kind kind, std::size_t start) {
    while (!can_contain(node(parent).kind, kind)) parent = finalize(parent);
    auto id = static_cast<std::int32_t>(tree_.nodes.size());
    // An item that gets its first block now continues on blank lines.
    if (node(parent).kind == Kind::Item && node(parent).first_child == kNone && !stoppers_.empty() &&
        stoppers_.back() == open_.size() - 1)
      stoppers_.pop_back();
    if (kind != Kind::List) stoppers_.push_back(open_.size());
    open_.push_back(id);
    if (lazy_ && parent == 0)
      marks_.push_back(Mark{id, tree_.segments.size(), tree_.raw.size(), tree_.rows.size(), tree_.extras.size()});
    Node& n = tree_.nodes.emplace_back();
    n.kind = kind;
    n.parent = parent;
    n.start = start;
    n.end = lend_;
    Node& p = node(parent);
    if (p.last_child == kNone) {
      p.first_child = id;
    } else {
      node(p.last_child).next = id;
    }
    p.last_child = id;
    tip_ = id;
    return id;
  }

  // Closes a block and returns its parent. The block has been open through the last line
  // that every open block reached, unless its end was set later than that.
  std::int32_t finalize(std::int32_t id) {
    Node& n = node(id);
    n.open = false;
    if (n.end < last_end_) n.end = last_end_;
    if (open_.size() > 1 && open_.back() == id) {
      if (!stoppers_.empty() && stoppers_.back() == open_.size() - 1) stoppers_.pop_back();
      open_.pop_back();
    }
    switch (n.kind) {
      case Kind::Paragraph: strip_definitions(id); break;
      case Kind::CodeBlock:
        if (!n.fenced) {
          while (n.count > 0 && scan::rest_is_blank(s_, tree_.raw[n.first + n.count - 1].start,
                                                    tree_.raw[n.first + n.count - 1].end))
            --n.count;
          if (n.count > 0) n.end = tree_.raw[n.first + n.count - 1].line_end;
        }
        break;
      case Kind::List: n.tight = list_is_tight(id); break;
      default: break;
    }
    std::int32_t parent = node(id).parent;
    if (tip_ == id) tip_ = parent;
    return parent;
  }

  // Removes the link reference definitions at the start of a paragraph and records them.
  void strip_definitions(std::int32_t id) {
    Node& n = node(id);
    if (n.defs_stripped) return;
    n.defs_stripped = true;
    if (n.count == 0 || s_[tree_.segments[n.first].start] != '[') return;
    // A definition needs "]:" (label end and colon) on one of its lines.
    bool colon = false;
    for (std::uint32_t k = 0; k < n.count && !colon; ++k) {
      const Segment seg = tree_.segments[n.first + k];
      colon = s_.substr(seg.start, seg.end - seg.start).find("]:") != std::string_view::npos;
    }
    if (!colon) return;
    const Lines lines = tree_.segments.lines(n.first, n.count);
    std::size_t i = 0;
    std::string label;
    while (i < lines.size()) {
      LinkDefinition def;
      std::size_t used = parse_link_reference_definition(s_, lines, i, label, def);
      if (used == 0) break;
      tree_.definitions.try_emplace(normalize_label(label), std::move(def));
      i += used;
    }
    if (i > 0) {
      tree_.definition_ranges.push_back(SourceRange{lines[0].start, lines[i - 1].end});
      Node& m = node(id);
      m.first += static_cast<std::uint32_t>(i);
      m.count -= static_cast<std::uint32_t>(i);
      if (m.count > 0) m.start = tree_.segments[m.first].start;
    }
  }

  // Whether a block ends with a blank line, looking down the last children of lists and
  // items; remembered per block so nested lists are not walked again and again.
  // Whether a paragraph keeps any line once its link reference definitions are taken
  // off (an underline below definitions alone makes no heading).
  bool has_content_after_definitions(std::int32_t id) {
    strip_definitions(id);
    return node(id).count > 0;
  }

  bool ends_with_blank_line(std::int32_t id) {
    std::size_t mark = path_.size();
    bool result = false;
    while (id != kNone) {
      Node& n = node(id);
      if (n.last_line_blank) {
        result = true;
        break;
      }
      if (n.blank_memo != 0) {
        result = n.blank_memo == 2;
        break;
      }
      path_.push_back(id);
      if (n.kind != Kind::List && n.kind != Kind::Item) break;
      id = n.last_child;
    }
    for (std::size_t i = mark; i < path_.size(); ++i) node(path_[i]).blank_memo = result ? 2 : 1;
    path_.resize(mark);
    return result;
  }

  bool list_is_tight(std::int32_t list) {
    for (std::int32_t item = node(list).first_child; item != kNone; item = node(item).next) {
      if (node(item).last_line_blank && node(item).next != kNone) return false;
      for (std::int32_t sub = node(item).first_child; sub != kNone; sub = node(sub).next) {
        if ((node(item).next != kNone || node(sub).next != kNone) && ends_with_blank_line(sub))
          return false;
      }
    }
    return true;
  }

  static std::size_t line_end_after(std::string_view s, std::size_t end) {
    if (end < s.size() && s[end] == '\r') ++end;
    if (end < s.size() && s[end] == '\n') ++end;
    return end;
  }

  void add_table_row(std::int32_t table, std::size_t start, std::size_t content_end,
                     std::size_t row_end) {
    Node& t = node(table);
    TableRow row;
    row.start = start;
    row.end = row_end;
    row.content_end = content_end;
    row.cell_count = tree_.extra_of(t).column_count;
    if (t.count == 0) t.first = static_cast<std::uint32_t>(tree_.rows.size());
    tree_.rows.push_back(row);
    ++t.count;
  }

  // Short rows are padded with empty cells up to the header's width. A wide header over
  // many short rows would make the output grow with their product, so the cells made up
  // this way are capped by the size of the input; a row beyond the cap is not taken.
  bool add_table_row_within_budget(std::int32_t table) {
    scan::split_row(s_, first_nonspace_, le_, cells_);
    const std::size_t columns = tree_.extra_of(node(table)).column_count;
    const std::size_t padding = cells_.size() < columns ? columns - cells_.size() : 0;
    const std::size_t budget = std::max<std::size_t>(s_.size(), std::size_t{1} << 16);
    if (padded_cells_ + padding > budget) return false;
    padded_cells_ += padding;
    add_table_row(table, first_nonspace_, le_, lend_);
    return true;
  }

  void add_segment(std::int32_t id, Segment seg) {
    Node& n = node(id);
    if (n.count == 0) {
      // First content line (also after definitions emptied the paragraph).
      n.first = static_cast<std::uint32_t>(tree_.segments.size());
      if (n.kind == Kind::Paragraph) n.start = seg.start;
    }
    tree_.segments.push_back(seg);
    ++n.count;
  }

  void add_raw(std::int32_t id, const RawLine& r) {
    Node& n = node(id);
    if (n.count == 0) n.first = static_cast<std::uint32_t>(tree_.raw.size());
    tree_.raw.push_back(r);
    ++n.count;
  }

  // Turns a one-line paragraph into a table when this line is a delimiter row whose
  // cell count matches the paragraph's line.
  bool try_table(std::int32_t para) {
    Node& p = node(para);
    if (p.count != 1) return false;
    // Cheap rejection first: a delimiter row holds only pipes, colons, dashes and blanks.
    for (std::size_t i = first_nonspace_; i < le_; ++i) {
      char c = s_[i];
      if (c != '|' && c != '-' && c != ':' && c != ' ' && c != '\t') return false;
    }
    if (!scan::delimiter_row(s_, first_nonspace_, le_, aligns_)) return false;
    const Segment head = tree_.segments[p.first];
    scan::split_row(s_, head.start, head.end, cells_);
    if (cells_.size() != aligns_.size()) return false;
    bool has_pipe = s_.substr(head.start, head.end - head.start).find('|') != std::string_view::npos ||
                    s_.substr(first_nonspace_, le_ - first_nonspace_).find('|') != std::string_view::npos;
    if (!has_pipe) return false;
    p.kind = Kind::Table;
    p.count = 0;
    p.start = head.start;
    NodeExtra& x = tree_.extra_for(p);
    x.align_index = static_cast<std::uint32_t>(tree_.alignments.size());
    x.column_count = static_cast<std::uint32_t>(aligns_.size());
    tree_.alignments.insert(tree_.alignments.end(), aligns_.begin(), aligns_.end());
    add_table_row(para, head.start, head.end, line_end_after(s_, head.end));
    return true;
  }

  void process_line() {
    offset_ = ls_;
    column_ = 0;
    partial_tab_ = false;
    first_nonspace_ = ls_;
    first_nonspace_column_ = 0;
    thematic_kill_ = ls_;
    bool all_matched = true;
    std::int32_t container = 0;
    std::size_t depth = 0;  // of `container` in the chain of open blocks

    // 1. Which open blocks does this line continue? A blank line continues every list and
    // every item with content: the run of them at the top of the chain is passed at once,
    // the offset moving past the blanks as the first item would move it.
    find_first_nonspace();
    if (blank_) {
      const std::size_t stop = stoppers_.empty() ? open_.size() : stoppers_.front();
      if (stop > 1) {
        depth = stop - 1;
        container = open_[depth];
        if (depth >= 2 || node(container).kind == Kind::Item) advance_offset(first_nonspace_ - offset_, false);
      }
    }
    for (;;) {
      std::int32_t child = node(container).last_child;
      if (child == kNone || !node(child).open) break;
      find_first_nonspace();
      Node& c = node(child);
      bool matched = true;
      switch (c.kind) {
        case Kind::BlockQuote:
          if (indent_ <= 3 && first_nonspace_ < le_ && s_[first_nonspace_] == '>') {
            advance_offset(indent_ + 1, true);
            if (scan::is_space_or_tab(peek())) advance_offset(1, true);
          } else {
            matched = false;
          }
          break;
        case Kind::Item:
          // A blank line continues an item only when the item has content: an item
          // can begin with at most one blank line.
          if (blank_) {
            if (c.first_child != kNone) {
              advance_offset(first_nonspace_ - offset_, false);
            } else {
              matched = false;
            }
          } else if (indent_ >= std::size_t{c.marker_offset} + c.padding) {
            advance_offset(std::size_t{c.marker_offset} + c.padding, true);
          } else {
            matched = false;
          }
          break;
        case Kind::CodeBlock:
          if (c.fenced) {
            if (indent_ <= 3 && scan::fence_close(s_, first_nonspace_, le_, c.fence_char,
                                                      tree_.extra_of(c).fence_length)) {
              // The closing fence ends the block; its range stops before the line ending.
              c.end = le_;
              finalize(child);
              update_ends();
              return;
            }
            for (std::size_t i = tree_.extra_of(c).fence_offset; i > 0 && scan::is_space_or_tab(peek()); --i)
              advance_offset(1, true);
          } else if (indent_ >= kCodeIndent) {
            advance_offset(kCodeIndent, true);
          } else if (blank_) {
            advance_offset(first_nonspace_ - offset_, false);
          } else {
            matched = false;
          }
          break;
        case Kind::HtmlBlock:
          if (c.html_kind >= 6 && blank_) matched = false;
          break;
        case Kind::Paragraph:
        case Kind::Table:
          if (blank_) matched = false;
          break;
        case Kind::List: break;
        default: matched = false; break;
      }
      if (!matched) {
        // A blank line that ends a block quote around a still open fence is counted in
        // the quote's range (not the fence's): the fence would have taken the line.
        if (blank_ && c.kind == Kind::BlockQuote && node(tip_).kind == Kind::CodeBlock && node(tip_).fenced) {
          for (std::int32_t n = node(tip_).parent; n != container; n = node(n).parent) node(n).end = lend_;
        }
        all_matched = false;
        break;
      }
      container = child;
      ++depth;
    }

    const std::int32_t last_matched = container;
    bool maybe_lazy = node(tip_).kind == Kind::Paragraph || node(tip_).kind == Kind::Table;
    bool line_done = false;
    bool closed_unmatched = false;
    auto close_unmatched = [&]() {
      if (closed_unmatched) return;
      closed_unmatched = true;
      while (tip_ != last_matched) tip_ = finalize(tip_);
    };

    // 2. New block starts.
    while (node(container).kind != Kind::CodeBlock && node(container).kind != Kind::HtmlBlock) {
      find_first_nonspace();
      const bool indented = indent_ >= kCodeIndent;
      const char c = first_nonspace_ < le_ ? s_[first_nonspace_] : '\n';
      const Kind ckind = node(container).kind;
      scan::AtxHeading atx;
      scan::FenceOpen fence;
      scan::ListMarker marker;
      int html_kind = 0;
      int setext = 0;
      if (!indented && c == '>') {
        close_unmatched();
        std::size_t start = container_start();
        advance_offset(first_nonspace_ + 1 - offset_, false);
        if (scan::is_space_or_tab(peek())) advance_offset(1, true);
        container = add_child_at(container, depth, Kind::BlockQuote, start);
      } else if (!indented && c == '#' && scan::atx_heading(s_, first_nonspace_, le_, atx)) {
        close_unmatched();
        container = add_child_at(container, depth, Kind::Heading, first_nonspace_);
        node(container).level = static_cast<std::uint8_t>(atx.level);
        // Heading attributes are read from the raw end of the line, before the closing
        // sequence is taken off.
        std::size_t text_end = 0;
        std::string_view hid;
        if (scan::heading_attributes(s_, atx.content_start, le_, text_end, hid) &&
            text_end >= atx.content_start) {
          tree_.extra_for(node(container)).heading_id = hid;
          text_end = scan::strip_closing_sequence(s_, atx.content_start, text_end);
          if (text_end > atx.content_start) add_segment(container, Segment{atx.content_start, text_end});
        } else if (atx.content_end > atx.content_start) {
          add_segment(container, Segment{atx.content_start, atx.content_end});
        }
        line_done = true;
        break;
      } else if (!indented && (c == '`' || c == '~') && scan::fence_open(s_, first_nonspace_, le_, fence)) {
        close_unmatched();
        container = add_child_at(container, depth, Kind::CodeBlock, first_nonspace_);
        Node& n = node(container);
        n.fenced = true;
        n.fence_char = fence.ch;
        NodeExtra& x = tree_.extra_for(n);
        x.fence_length = static_cast<std::uint32_t>(fence.length);
        x.fence_offset = static_cast<std::uint32_t>(indent_);  // columns, as tabs may count
        x.info_start = fence.info_start;
        x.info_end = fence.info_end;
        line_done = true;
        break;
      } else if (!indented && c == '<' &&
                 (html_kind = scan::html_block_start(s_, first_nonspace_, le_, may_open_html_7(ckind, all_matched))) != 0) {
        close_unmatched();
        container = add_child_at(container, depth, Kind::HtmlBlock, offset_);
        node(container).html_kind = static_cast<std::uint8_t>(html_kind);
        break;
      } else if (!indented && ckind == Kind::Paragraph && all_matched && try_table(container)) {
        line_done = true;
        break;
      } else if (!indented && ckind == Kind::Paragraph &&
                 (setext = scan::setext_underline(s_, first_nonspace_, le_)) != 0 &&
                 has_content_after_definitions(container)) {
        Node& p = node(container);
        p.kind = Kind::Heading;
        p.level = static_cast<std::uint8_t>(setext);
        p.setext = true;
        const std::size_t k = p.first + p.count - 1;
        Segment last = tree_.segments[k];
        std::size_t text_end = 0;
        std::string_view hid;
        if (scan::heading_attributes(s_, last.start, last.end, text_end, hid)) {
          tree_.extra_for(p).heading_id = hid;
          last.end = text_end;
        }
        while (last.end > last.start && scan::is_space_or_tab(s_[last.end - 1])) --last.end;
        tree_.segments.set_end(k, last.end);
        line_done = true;
        break;
      } else if (!indented && first_nonspace_ >= thematic_kill_ &&
                 scan::thematic_break(s_, first_nonspace_, le_, &thematic_kill_)) {
        close_unmatched();
        container = add_child_at(container, depth, Kind::ThematicBreak, first_nonspace_);
        line_done = true;
        break;
      } else if (!indented && scan::list_marker(s_, first_nonspace_, le_, marker) &&
                 (ckind != Kind::Paragraph ||
                  ((!marker.ordered || marker.number == 1) &&
                   !scan::rest_is_blank(s_, first_nonspace_ + marker.length, le_)))) {
        close_unmatched();
        const std::size_t start = container_start();
        const std::size_t marker_offset = indent_;
        advance_offset(first_nonspace_ + marker.length - offset_, false);
        const std::size_t save_offset = offset_;
        const std::size_t save_column = column_;
        const bool save_partial = partial_tab_;
        while (column_ - save_column <= 5 && scan::is_space_or_tab(peek())) advance_offset(1, true);
        const std::size_t spaces = column_ - save_column;
        std::size_t padding = 0;
        if (spaces >= 5 || spaces < 1 || offset_ >= le_) {
          padding = marker.length + 1;
          offset_ = save_offset;
          column_ = save_column;
          partial_tab_ = save_partial;
          if (scan::is_space_or_tab(peek())) advance_offset(1, true);
        } else {
          padding = marker.length + spaces;
        }
        const Node& cont = node(container);
        if (cont.kind != Kind::List || cont.ordered != marker.ordered || cont.marker != marker.ch) {
          // A list ended by a list of another marker reaches up to where the new one starts.
          if (cont.kind == Kind::List) node(container).end = start;
          container = add_child_at(container, depth, Kind::List, start);
          Node& l = node(container);
          l.ordered = marker.ordered;
          l.marker = marker.ch;
          tree_.extra_for(l).number = marker.number;
        }
        container = add_child_at(container, depth, Kind::Item, start);
        Node& it = node(container);
        it.ordered = marker.ordered;
        it.marker = marker.ch;
        it.marker_offset = static_cast<std::uint32_t>(marker_offset);
        it.padding = static_cast<std::uint32_t>(padding);
      } else if (indented && !maybe_lazy && !blank_) {
        close_unmatched();
        advance_offset(kCodeIndent, true);
        container = add_child_at(container, depth, Kind::CodeBlock, container_start());
      } else {
        break;
      }
      maybe_lazy = false;
    }

    // 3. The rest of the line goes to the deepest block.
    find_first_nonspace();
    if (blank_ && node(container).last_child != kNone) mark_blank(node(container).last_child, depth + 1);
    {
      const Node& cn = node(container);
      const bool llb = blank_ && cn.kind != Kind::BlockQuote && cn.kind != Kind::Heading &&
                       cn.kind != Kind::ThematicBreak && !(cn.kind == Kind::CodeBlock && cn.fenced) &&
                       !(cn.kind == Kind::Item && cn.first_child == kNone && cn.start >= ls_);
      if (llb) mark_blank(container, depth);
      else node(container).last_line_blank = false;
      unmark_blank_above(depth);
    }

    if (tip_ != last_matched && container == last_matched && !blank_ && !line_done &&
        node(tip_).kind == Kind::Paragraph) {
      // Lazy continuation of a paragraph.
      add_segment(tip_, Segment{first_nonspace_, le_});
    } else if (!line_done) {
      close_unmatched();
      Node& cn = node(container);
      if (cn.kind == Kind::CodeBlock) {
        RawLine r;
        if (partial_tab_) {
          ++offset_;
          r.spaces = static_cast<std::uint32_t>(kTabStop - (column_ % kTabStop));
        }
        r.start = offset_ < le_ ? offset_ : le_;
        r.end = le_;
        r.line_end = lend_;
        add_raw(container, r);
      } else if (cn.kind == Kind::HtmlBlock) {
        RawLine r;
        r.start = offset_ < le_ ? offset_ : le_;
        r.end = le_;
        r.line_end = lend_;
        add_raw(container, r);
        if (node(container).html_kind <= 5 && scan::html_block_end(s_, r.start, le_, node(container).html_kind)) {
          update_ends();
          finalize(container);
          return;
        }
      } else if (blank_) {
        // nothing to add
      } else if (cn.kind == Kind::Paragraph) {
        add_segment(container, Segment{first_nonspace_, le_});
      } else if (cn.kind == Kind::Table) {
        if (!add_table_row_within_budget(container)) {
          // Too many empty cells would have to be made up: the table ends here and the
          // line starts a paragraph.
          std::int32_t parent = finalize(container);
          std::int32_t p = add_child(parent, Kind::Paragraph, first_nonspace_);
          add_segment(p, Segment{first_nonspace_, le_});
        }
      } else {
        std::int32_t p = add_child(container, Kind::Paragraph, first_nonspace_);
        add_segment(p, Segment{first_nonspace_, le_});
      }
    } else {
      close_unmatched();
    }
    update_ends();
  }

  // An HTML block of kind 7 cannot interrupt a paragraph, neither the matched one nor one
  // this line could continue lazily.
  bool may_open_html_7(Kind container_kind, bool all_matched) {
    if (container_kind == Kind::Paragraph) return false;
    return all_matched || node(tip_).kind != Kind::Paragraph || blank_;
  }

  // Where a block quote or list item opened here starts: at the current offset, or just
  // after a tab that the enclosing containers have consumed in part.
  std::size_t container_start() const { return partial_tab_ ? offset_ + 1 : offset_; }

  // Every block still open has now reached the end of this line (each takes it when it
  // closes).
  void update_ends() { last_end_ = lend_; }

  // Opens a block under `container`, standing at `depth` in the chain of open blocks;
  // `depth` becomes the new block's.
  std::int32_t add_child_at(std::int32_t container, std::size_t& depth, Kind kind, std::size_t start) {
    const std::int32_t id = add_child(container, kind, start);
    depth = open_.size() - 1;
    return id;
  }

  // A blank line ends block `id` (at `depth` in the chain when still open): noted, so that
  // the next line that goes into a block below it takes the mark off again.
  void mark_blank(std::int32_t id, std::size_t depth) {
    node(id).last_line_blank = true;
    if (std::find(marked_.begin(), marked_.end(), Marked{id, depth}) == marked_.end())
      marked_.push_back(Marked{id, depth});
  }

  // A line went into the open block at `depth`: the blocks around it no longer end with a
  // blank line. A marked block that has closed keeps its mark, and only open blocks are
  // looked at (the chain holds them), so a block handed back to the reader is never read.
  // At most a block or two are marked at a time.
  void unmark_blank_above(std::size_t depth) {
    std::size_t kept = 0;
    for (const Marked& m : marked_) {
      const bool open = m.depth < open_.size() && open_[m.depth] == m.id;
      if (!open) continue;
      if (m.depth < depth) {
        node(m.id).last_line_blank = false;
        continue;
      }
      marked_[kept++] = m;
    }
    marked_.resize(kept);
  }

  // Where the lists stood when a top-level block was opened: what it and the blocks after
  // it use starts there.
  struct Mark {
    std::int32_t id;
    std::size_t segments;
    std::size_t raw;
    std::size_t rows;
    std::size_t extras;
  };

  struct Marked {
    std::int32_t id;
    std::size_t depth;
    bool operator==(const Marked&) const = default;
  };

  std::string_view s_;
  Tree& tree_;
  const bool lazy_;
  // The open blocks from the document down to the tip, and the places in that chain of
  // the blocks that a blank line does not simply pass (all but lists and items with
  // content), in order.
  std::vector<std::int32_t> open_;
  std::vector<std::size_t> stoppers_;
  std::vector<Marked> marked_;  // open blocks a blank line marked (last_line_blank)
  std::size_t last_end_ = 0;    // the end of the last line every open block reached
  std::deque<Mark> marks_;
  std::size_t pos_ = 0;  // where the next line starts
  std::size_t next_lf_ = 0, next_cr_ = 0;
  std::int32_t tip_ = 0;
  std::size_t ls_ = 0, le_ = 0, lend_ = 0;
  std::size_t offset_ = 0, column_ = 0;
  bool partial_tab_ = false;
  std::size_t first_nonspace_ = 0, first_nonspace_column_ = 0, indent_ = 0;
  bool blank_ = false;
  std::size_t thematic_kill_ = 0;  // no thematic break starts before this offset
  std::size_t padded_cells_ = 0;   // empty cells made up for short table rows so far
  std::vector<std::int32_t> path_;
  std::vector<scan::Cell> cells_;
  std::vector<Alignment> aligns_;
};

Tree build(std::string_view source) {
  Tree tree;
  Builder(source, tree, false).run();
  return tree;
}

bool LazyTree::fits(std::string_view source) {
  // Fences first: a document that has one usually has it early.
  return source.find("```") == std::string_view::npos && source.find("~~~") == std::string_view::npos &&
         source.find("]:") == std::string_view::npos;
}

LazyTree::LazyTree(std::string_view source) : builder_(std::make_unique<Builder>(source, tree_, true)) {}
LazyTree::~LazyTree() = default;

bool LazyTree::step() { return builder_->step(); }

void LazyTree::release_before(std::int32_t top) { builder_->release_before(top); }

}  // namespace zymc::md::blocks
