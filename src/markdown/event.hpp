// The CommonMark event stream: block and inline start/end events, texts, breaks and
// markers, each with the half-open byte range [start, end) of the source it covers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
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

struct EventList {
  std::vector<Event> events;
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

// Parses `source` with CommonMark plus tables, strikethrough, task-list markers and heading
// attributes (footnotes, smart punctuation and metadata blocks off). The returned events
// view `source`, which must outlive them.
EventList parse_events(std::string_view source);

}  // namespace zymc::md
