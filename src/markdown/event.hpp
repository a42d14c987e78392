// The CommonMark event stream: block and inline start/end events, texts, breaks and
// markers, each with the half-open byte range [start, end) of the source it covers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <compare>
#include <deque>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zymc::md {

enum class EventKind : std::uint8_t {
  Start,
  End,
  Text,               // decoded literal text
  Code,               // inline code span, text is its content
  Html,               // a line of an HTML block (inside Start/End(HtmlBlock))
  InlineHtml,         // raw HTML inside a paragraph
  FootnoteReference,  // never produced: footnotes are off
  SoftBreak,
  HardBreak,
  Rule,               // thematic break
  TaskListMarker,     // "[ ]" / "[x]" at the start of a list item
};

// Tag kinds of Start/End events, in the order the document parser's dispatch uses.
enum class Tag : std::uint8_t {
  Paragraph,
  Heading,
  BlockQuote,
  CodeBlock,
  HtmlBlock,
  List,
  Item,
  FootnoteDefinition,  // never produced
  Table,
  TableHead,
  TableRow,
  TableCell,
  Emphasis,
  Strong,
  Strikethrough,
  Link,
  Image,
  MetadataBlock,  // never produced
};

// Emphasis, Strong, Strikethrough, Link and Image: the containers that live inside a line.
inline bool is_inline_container(Tag tag) {
  return tag == Tag::Emphasis || tag == Tag::Strong || tag == Tag::Strikethrough ||
         tag == Tag::Link || tag == Tag::Image;
}

enum class Alignment : std::uint8_t { None, Left, Center, Right };

enum class LinkKind : std::uint8_t { Inline, Reference, Collapsed, Shortcut, Autolink, Email };

// One event: 40 bytes, so that the list of a large document stays a few times its size.
// What only a few events carry (titles, table shapes) lives beside the list in EventList.
struct Event {
  EventKind kind = EventKind::Text;
  Tag tag = Tag::Paragraph;  // Start/End only
  // Link/Image.
  LinkKind link_kind = LinkKind::Inline;
  // Heading: level 1..6.
  std::uint8_t heading_level : 4 = 0;
  // CodeBlock: fenced or indented; info string of a fenced block (decoded).
  bool fenced : 1 = false;
  // List: ordered lists carry their start number.
  bool ordered : 1 = false;
  // TaskListMarker: whether the box is ticked.
  bool checked : 1 = false;
  // List: the start number (at most nine digits). Heading, Link and Image: the title's
  // number in EventList::titles plus one, 0 for none. Table: its number in
  // EventList::tables.
  std::uint32_t detail = 0;

  // Text/Code/Html/InlineHtml: the text; CodeBlock: the info string; Link/Image: the
  // destination. A view into the source when no decoding was needed, otherwise into
  // the storage of the owning EventList.
  std::string_view text;

  std::size_t start = 0;  // byte range in the source, [start, end)
  std::size_t end = 0;

  std::uint64_t list_start() const { return detail; }
};
static_assert(sizeof(Event) <= 40, "events stay compact");

// A stretch of the source, [start, end).
struct SourceRange {
  std::size_t start = 0;
  std::size_t end = 0;
};

// The columns of one table: its alignments are alignments[align_index ..
// align_index + column_count).
struct TableShape {
  std::uint32_t align_index = 0;
  std::uint32_t column_count = 0;
};

// The events of a document, in chunks of a fixed number: appending never moves an event
// (references stay valid while the list grows, and growing copies nothing), and a reader
// that walks the list once can hand back the chunks it has passed.
class EventChunks {
 public:
  static constexpr std::size_t kShift = 10;
  static constexpr std::size_t kChunk = std::size_t{1} << kShift;

  EventChunks() = default;
  EventChunks(const std::vector<Event>& events) {  // NOLINT: a plain list converts
    for (const Event& e : events) push_back(e);
  }
  EventChunks(const EventChunks& other) {
    for (std::size_t i = other.released_ * kChunk; i < other.size_; ++i) push_back(other[i]);
  }
  EventChunks& operator=(const EventChunks& other) {
    if (this != &other) *this = EventChunks(other);
    return *this;
  }
  EventChunks(EventChunks&&) noexcept = default;
  EventChunks& operator=(EventChunks&&) noexcept = default;

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  Event& operator[](std::size_t i) { return chunks_[i >> kShift][i & (kChunk - 1)]; }
  const Event& operator[](std::size_t i) const { return chunks_[i >> kShift][i & (kChunk - 1)]; }
  Event& front() { return (*this)[0]; }
  const Event& front() const { return (*this)[0]; }
  Event& back() { return (*this)[size_ - 1]; }
  const Event& back() const { return (*this)[size_ - 1]; }

  // A new default event at the end.
  Event& emplace_back() {
    if ((size_ & (kChunk - 1)) == 0) chunks_.emplace_back(new Event[kChunk]);
    return (*this)[size_++];
  }
  void push_back(const Event& e) { emplace_back() = e; }

  // Frees the chunks that hold only events before `index`; those events must not be read
  // again.
  void release_before(std::size_t index) {
    while (released_ < chunks_.size() && (released_ + 1) * kChunk <= index) chunks_[released_++].reset();
  }

  template <class List, class Value>
  class Iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = Event;
    using difference_type = std::ptrdiff_t;
    using pointer = Value*;
    using reference = Value&;
    Iterator() = default;
    Iterator(List* list, std::size_t i) : list_(list), i_(i) {}
    reference operator*() const { return (*list_)[i_]; }
    pointer operator->() const { return &(*list_)[i_]; }
    reference operator[](difference_type n) const { return (*list_)[i_ + n]; }
    Iterator& operator++() { ++i_; return *this; }
    Iterator operator++(int) { Iterator t = *this; ++i_; return t; }
    Iterator& operator--() { --i_; return *this; }
    Iterator operator--(int) { Iterator t = *this; --i_; return t; }
    Iterator& operator+=(difference_type n) { i_ += n; return *this; }
    Iterator& operator-=(difference_type n) { i_ -= n; return *this; }
    friend Iterator operator+(Iterator a, difference_type n) { return a += n; }
    friend Iterator operator+(difference_type n, Iterator a) { return a += n; }
    friend Iterator operator-(Iterator a, difference_type n) { return a -= n; }
    friend difference_type operator-(const Iterator& a, const Iterator& b) {
      return static_cast<difference_type>(a.i_) - static_cast<difference_type>(b.i_);
    }
    friend bool operator==(const Iterator& a, const Iterator& b) { return a.i_ == b.i_; }
    friend auto operator<=>(const Iterator& a, const Iterator& b) { return a.i_ <=> b.i_; }

   private:
    List* list_ = nullptr;
    std::size_t i_ = 0;
  };
  using iterator = Iterator<EventChunks, Event>;
  using const_iterator = Iterator<const EventChunks, const Event>;
  iterator begin() { return {this, 0}; }
  iterator end() { return {this, size_}; }
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size_}; }

 private:
  std::vector<std::unique_ptr<Event[]>> chunks_;
  std::size_t size_ = 0;
  std::size_t released_ = 0;  // chunks freed from the front
};

struct EventList {
  EventChunks events;
  std::vector<Alignment> alignments;
  std::vector<TableShape> tables;
  // Link and image titles and heading ids ("{#id}"), numbered by the events' `detail`.
  std::vector<std::string_view> titles;
  // Link reference definitions make no events: their source ranges, in source order (a run
  // of definitions at the start of one paragraph is one range).
  std::vector<SourceRange> definitions;
  // Owns decoded texts that events view (stable addresses).
  std::deque<std::string> storage;

  std::string_view keep(std::string s) {
    storage.push_back(std::move(s));
    return storage.back();
  }

  // The number an event's `detail` holds for `title` (0 for an empty one).
  std::uint32_t add_title(std::string_view title) {
    if (title.empty()) return 0;
    titles.push_back(title);
    return static_cast<std::uint32_t>(titles.size());
  }
  // Link/Image: the title; Heading: the id given by "{#id}" heading attributes.
  std::string_view title(const Event& e) const { return e.detail == 0 ? std::string_view{} : titles[e.detail - 1]; }
  // Table: its columns.
  const TableShape& table(const Event& e) const { return tables[e.detail]; }
};

// The events of one document made as a reader asks for them: the block structure is built
// at once, and the events of each block (each row of a table) when the reader reaches it.
// A reader that only looks forward hands back what it has passed (release_before), so a
// large document never holds its whole event list. The events are those of parse_events.
class EventStream {
 public:
  // `source` must outlive the stream and its events.
  explicit EventStream(std::string_view source);
  ~EventStream();
  EventStream(const EventStream&) = delete;
  EventStream& operator=(const EventStream&) = delete;

  // Whether the document has an event `i`, making the events up to it.
  bool has(std::size_t i) { return i < list_.events.size() || fill(i); }
  // Event `i`, once has(i) has said it exists (and while it is not released).
  const Event& operator[](std::size_t i) const { return list_.events[i]; }
  // The number of events of the whole document: makes them all.
  std::size_t count();
  // Frees the events before `index` (whole chunks of them): they are not read again.
  void release_before(std::size_t index) { list_.events.release_before(index); }
  // Titles, table shapes, link reference definition ranges and decoded texts; `events`
  // holds the events made so far (those released excepted).
  const EventList& list() const { return list_; }

  // A fenced code block as its events give it: where its start event starts, its info
  // string and its text (the Text events inside it, joined).
  struct FencedBlock {
    std::size_t start = 0;
    std::string_view info;
    std::string text;
    std::int32_t node = -1;  // its block in the block structure
  };
  // The fenced code blocks whose info string `wanted` accepts, in source order, without
  // making any event.
  template <class Wanted>
  std::vector<FencedBlock> fenced_blocks(Wanted wanted);

 private:
  bool fill(std::size_t i);
  // The fenced code blocks, their text left out; then one's text.
  std::vector<FencedBlock> fenced_block_heads();
  void fill_fenced_text(FencedBlock& block);

  struct Impl;
  EventList list_;
  std::unique_ptr<Impl> impl_;
};

template <class Wanted>
std::vector<EventStream::FencedBlock> EventStream::fenced_blocks(Wanted wanted) {
  std::vector<FencedBlock> out;
  for (FencedBlock& block : fenced_block_heads()) {
    if (!wanted(block.info)) continue;
    fill_fenced_text(block);
    out.push_back(std::move(block));
  }
  return out;
}

// Parses `source` with CommonMark plus tables, strikethrough, task-list markers and heading
// attributes (footnotes, smart punctuation and metadata blocks off). The returned events
// view `source`, which must outlive them.
EventList parse_events(std::string_view source);

}  // namespace zymc::md
