// The block structure of a document: a tree of containers (block quotes, lists, items)
// and leaves (paragraphs, headings, code and HTML blocks, thematic breaks, tables), built
// line by line, plus the link reference definitions found in paragraphs.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "markdown/event.hpp"
#include "markdown/huge_pages.hpp"
#include "markdown/inlines.hpp"

namespace zymc::md::blocks {

enum class Kind : std::uint8_t {
  Document,
  BlockQuote,
  List,
  Item,
  Paragraph,
  Heading,
  ThematicBreak,
  CodeBlock,
  HtmlBlock,
  Table,
};

// One line of a code or HTML block: the source bytes [start, end) (line ending excluded),
// preceded by `spaces` blanks that stand for the unconsumed part of a tab.
struct RawLine {
  std::size_t start = 0;
  std::size_t end = 0;
  std::size_t line_end = 0;  // after the line ending
  std::uint32_t spaces = 0;
};

// One row of a table: its range. Its cells are split from [start, content_end) when its
// events are made (scan::split_row), so that a table of many cells holds no record of each.
struct TableRow {
  std::size_t start = 0;
  std::size_t end = 0;  // after the line ending
  std::size_t content_end = 0;
  std::uint32_t cell_count = 0;  // the table's columns: short rows are padded
};

constexpr std::int32_t kNone = -1;
constexpr std::uint32_t kNoExtra = 0xFFFFFFFF;

// What only lists, code blocks, headings and tables carry, kept beside the nodes so that
// the many paragraphs and items stay small (the tree of a large document is big).
struct NodeExtra {
  std::uint64_t number = 0;  // ordered list start

  std::uint32_t fence_length = 0;
  std::uint32_t fence_offset = 0;  // indentation of the opening fence
  std::size_t info_start = 0;
  std::size_t info_end = 0;

  std::string_view heading_id;  // from "{#id}" heading attributes

  // Table.
  std::uint32_t align_index = 0;
  std::uint32_t column_count = 0;
};

// A block: 48 bytes, as a large document has many (two for every list item). What only
// some kinds use shares its place with what other kinds use.
struct Node {
  Kind kind = Kind::Document;
  bool open : 1 = true;
  bool last_line_blank : 1 = false;
  bool defs_stripped : 1 = false;  // paragraph: link reference definitions already taken off
  bool ordered : 1 = false;        // list and item
  bool tight : 1 = true;           // list
  bool setext : 1 = false;         // heading
  bool fenced : 1 = false;         // code block
  // Memo of "ends with a blank line" for the tightness of lists: 0 unknown, 1 no, 2 yes.
  std::uint8_t blank_memo : 2 = 0;
  // Heading level 1..6; HTML block kind 1..7.
  std::uint8_t level : 3 = 0;
  std::uint8_t html_kind : 3 = 0;

  union {
    // List and Item: bullet, or "." / ")" for ordered lists.
    char marker = '-';
    // Fenced code block.
    char fence_char;
  };

  std::uint32_t extra = kNoExtra;  // index into Tree::extras, if the block has one
  std::int32_t parent = kNone;
  std::int32_t first_child = kNone;
  std::int32_t last_child = kNone;
  std::int32_t next = kNone;
  std::size_t start = 0;
  std::size_t end = 0;

  // Item: columns before the marker, and the marker width plus the blanks after it.
  // Paragraphs, headings, code and HTML blocks and tables: their lines in the pool their
  // kind uses (Tree::segments for paragraphs and headings, Tree::raw for code and HTML
  // blocks, Tree::rows for tables). Only the deepest open block receives lines, so each
  // block's lines are contiguous in its pool.
  union {
    std::uint32_t marker_offset;
    std::uint32_t first = 0;
  };
  union {
    std::uint32_t padding;
    std::uint32_t count = 0;
  };
};
static_assert(sizeof(Node) <= 48, "blocks stay compact");

// A list that hands out indices which stay valid when its front is freed: index k is
// item k - base(). A tree built a top-level block at a time frees the blocks the walk has
// passed, and its lists then hold only the blocks around the walk.
template <typename T>
class Pool {
 public:
  explicit Pool(std::size_t base = 0) : base_(base) {}
  std::size_t size() const { return base_ + items_.size(); }  // the next index
  std::size_t base() const { return base_; }
  T& operator[](std::size_t k) { return items_[k - base_]; }
  const T& operator[](std::size_t k) const { return items_[k - base_]; }
  const T* at(std::size_t k) const { return items_.data() + (k - base_); }
  void push_back(const T& item) { items_.push_back(item); }
  T& emplace_back() { return items_.emplace_back(); }
  T& back() { return items_.back(); }
  // Room for `count` items; only pages that get written are mapped.
  void reserve(std::size_t count) {
    items_.reserve(count);
    prefer_huge_pages(items_);
  }
  // Frees the items before index `k` once they are at least as many as those kept, so
  // that moving the kept ones down costs no more than the items freed.
  void release_before(std::size_t k) {
    if (k <= base_) return;
    const std::size_t n = std::min(k - base_, items_.size());
    if (n < kLeastRelease || n < items_.size() - n) return;
    items_.erase(items_.begin(), items_.begin() + static_cast<std::ptrdiff_t>(n));
    base_ += n;
  }

 private:
  static constexpr std::size_t kLeastRelease = 64;
  std::vector<T> items_;
  std::size_t base_ = 0;
};

// The content lines of the paragraphs and headings: 8 bytes a line when every offset of
// the source fits in 32 bits, 16 bytes otherwise.
class SegmentPool {
 public:
  explicit SegmentPool(std::size_t source_size = 0) : wide_(source_size > 0xFFFFFFFFu) {}

  std::size_t size() const { return wide_ ? wide_lines_.size() : narrow_lines_.size(); }
  Segment operator[](std::size_t k) const {
    if (wide_) return wide_lines_[k];
    const NarrowSegment& seg = narrow_lines_[k];
    return Segment{seg.start, seg.end};
  }
  void push_back(Segment seg) {
    if (wide_) {
      wide_lines_.push_back(seg);
    } else {
      narrow_lines_.push_back(
          NarrowSegment{static_cast<std::uint32_t>(seg.start), static_cast<std::uint32_t>(seg.end)});
    }
  }
  void set_end(std::size_t k, std::size_t end) {
    if (wide_) wide_lines_[k].end = end;
    else narrow_lines_[k].end = static_cast<std::uint32_t>(end);
  }
  Lines lines(std::size_t first, std::size_t count) const {
    if (wide_) return Lines(std::span<const Segment>(wide_lines_.at(first), count));
    return Lines(narrow_lines_.at(first), count);
  }
  void reserve(std::size_t count) {
    if (wide_) wide_lines_.reserve(count);
    else narrow_lines_.reserve(count);
  }
  void release_before(std::size_t k) {
    if (wide_) wide_lines_.release_before(k);
    else narrow_lines_.release_before(k);
  }

 private:
  bool wide_;
  Pool<NarrowSegment> narrow_lines_;
  Pool<Segment> wide_lines_;
};

struct Tree {
  Node document;           // block 0
  Pool<Node> nodes{1};     // blocks 1 and on
  SegmentPool segments;
  Pool<RawLine> raw;
  Pool<TableRow> rows;
  std::vector<Alignment> alignments;
  Pool<NodeExtra> extras;
  LinkDefinitions definitions;
  // Source ranges of the runs of definitions taken off paragraphs, in the order found.
  std::vector<SourceRange> definition_ranges;

  Node& node(std::int32_t i) { return i == 0 ? document : nodes[static_cast<std::size_t>(i)]; }
  const Node& node(std::int32_t i) const { return i == 0 ? document : nodes[static_cast<std::size_t>(i)]; }

  // The extra data of a block: all zero when it has none.
  const NodeExtra& extra_of(const Node& n) const {
    static const NodeExtra kEmpty;
    return n.extra == kNoExtra ? kEmpty : extras[n.extra];
  }
  NodeExtra& extra_for(Node& n) {
    if (n.extra == kNoExtra) {
      n.extra = static_cast<std::uint32_t>(extras.size());
      extras.emplace_back();
    }
    return extras[n.extra];
  }
};

Tree build(std::string_view source);

class Builder;

// The same tree built as its reader asks for it, a line at a time, for sources whose
// blocks read the same whatever follows them: no link reference definition (nothing reads
// "]:") and no fenced code block (no "```" or "~~~"). Once the reader has passed a
// top-level block it hands it back (release_before), so the tree holds only the blocks
// around the reader.
class LazyTree {
 public:
  // Whether `source` can be built this way.
  static bool fits(std::string_view source);

  explicit LazyTree(std::string_view source);
  ~LazyTree();
  LazyTree(const LazyTree&) = delete;
  LazyTree& operator=(const LazyTree&) = delete;

  Tree& tree() { return tree_; }
  // Reads one more line; false once every line is read and every block closed.
  bool step();
  // Frees the blocks before top-level block `top` and their lines.
  void release_before(std::int32_t top);

 private:
  Tree tree_;
  std::unique_ptr<Builder> builder_;
};

}  // namespace zymc::md::blocks
