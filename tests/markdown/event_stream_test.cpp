// The event stream: read as the document walk reads it (each event once, looking ahead now
// and then, freeing what lies behind), it gives exactly the events of parse_events, and its
// fenced blocks are the code blocks those events describe.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/json.hpp"
#include "markdown/event.hpp"
#include "support/test_support.hpp"

namespace zymc::md {
namespace {

std::string describe(const EventList& list, const Event& e) {
  std::string out = std::to_string(static_cast<int>(e.kind)) + "/" + std::to_string(static_cast<int>(e.tag)) + "/" +
                    std::to_string(static_cast<int>(e.link_kind)) + "/" + std::to_string(e.heading_level) +
                    (e.fenced ? "f" : "") + (e.ordered ? "o" : "") + (e.checked ? "c" : "") + " " +
                    std::to_string(e.start) + ".." + std::to_string(e.end) + " [" + std::string(e.text) + "]";
  if (e.tag == Tag::Table && (e.kind == EventKind::Start || e.kind == EventKind::End)) {
    const TableShape& shape = list.table(e);
    for (std::uint32_t k = 0; k < shape.column_count; ++k)
      out += std::to_string(static_cast<int>(list.alignments[shape.align_index + k]));
  } else if (e.tag == Tag::List) {
    out += " #" + std::to_string(e.list_start());
  } else if (e.kind == EventKind::Start || e.kind == EventKind::End) {
    out += " \"" + std::string(list.title(e)) + "\"";
  }
  return out;
}

std::vector<std::string> whole(std::string_view md) {
  const EventList list = parse_events(md);
  std::vector<std::string> out;
  for (const Event& e : list.events) out.push_back(describe(list, e));
  return out;
}

std::vector<std::string> streamed(std::string_view md) {
  EventStream stream(md);
  std::vector<std::string> out;
  for (std::size_t i = 0; stream.has(i); ++i) {
    stream.release_before(i);
    if (i % 7 == 0) (void)stream.has(i + 40);  // a look-ahead makes events before they are read
    out.push_back(describe(stream.list(), stream[i]));
  }
  EXPECT_EQ(stream.count(), out.size());
  return out;
}

// The fenced code blocks as parse_events describes them: start, info string, text.
std::vector<std::string> fenced_from_events(std::string_view md) {
  const EventList list = parse_events(md);
  std::vector<std::string> out;
  for (std::size_t i = 0; i < list.events.size(); ++i) {
    const Event& e = list.events[i];
    if (e.kind != EventKind::Start || e.tag != Tag::CodeBlock || !e.fenced) continue;
    std::string text;
    for (++i; i < list.events.size() && list.events[i].kind == EventKind::Text; ++i) text += list.events[i].text;
    out.push_back(std::to_string(e.start) + " [" + std::string(e.text) + "] [" + text + "]");
  }
  return out;
}

std::vector<std::string> fenced_from_stream(std::string_view md) {
  EventStream stream(md);
  std::vector<std::string> out;
  for (const EventStream::FencedBlock& b : stream.fenced_blocks([](std::string_view) { return true; }))
    out.push_back(std::to_string(b.start) + " [" + std::string(b.info) + "] [" + b.text + "]");
  return out;
}

std::string repeated(const std::string& piece, int times) {
  std::string out;
  for (int k = 0; k < times; ++k) out += piece;
  return out;
}

// Documents with many events in one block (a long table, a long paragraph), so that the
// stream makes them in several steps and frees several chunks, and code blocks whose text
// or info string is not the source as written.
std::vector<std::string> large_documents() {
  return {
      "| a | b | c |\n|:-|:-:|-:|\n" + repeated("| x *y* | [l](/u \"t\") | `c` |\n| 1 |\n", 1500),
      "- item\n\n  | h |\n  |---|\n" + repeated("  | r |\n", 800) + "\n- [x] done\n",
      repeated("word *em* `code` [link](/d) &amp; line  \nnext\n", 1200),
      repeated("# Heading {#id}\n\n1. one\n2. two\n\n> quote\n\n```yaml x\nk: v\n\tt: 1\r\n```\n\n", 300),
      "```js\\_x &amp; y\n" + repeated(std::string("a\xC2\xA0" "b\0c\n", 7), 50) + "```\n\n~~~\nno end",
      repeated("    indented\n\t\ttab\n\n", 400),
      // Long paragraphs and headings whose inline events are made a piece at a time: lines
      // that follow each other in the source, lines behind container markers or CRLF,
      // task items (the marker alone on the first line too), a heading of one long line.
      repeated("a\nb  \nc\\\n&amp; `d` <x> [e]\n", 900) + "\n" + repeated("one line ", 5000) + "\n",
      "- [ ] " + repeated("task [a] &amp;\r\n  next\r\n", 700) + "\n- [x]\n  " + repeated("b\n  ", 1200) + "\n",
      "# " + repeated("h `c` \\* ", 1500) + "\n" + repeated("> q *r*\n> ", 1500) + "\n\n" + repeated("[x]: /u\n[x] ", 600),
      // No definition and no fence: the block structure is built as the walk goes, and
      // the blocks passed are freed (many top-level blocks of every kind).
      repeated("# h {#i}\n\npara *a*\nlazy\n\n| a | b |\n|:-|-:|\n| 1 | 2 |\n\n- x\n- y\n\n  z\n\n1) o\n"
               "\n> q\ncont\n\n<div>\nh\n</div>\n\n    code\n\n***\nSetext\n---\n- a\n+ b\n\n", 300) +
          "last",
      repeated("p\n\n", 3000) + repeated("- [ ] a\n  b\n", 500) + "\n\n\n",
  };
}

TEST(MarkdownEventStream, GivesTheEventsOfTheWholeList) {
  auto parsed = json::parse(zymc::testing::read_file(zymc::testing::fixture_path("commonmark/examples.json")));
  ASSERT_TRUE(parsed.value);
  std::vector<std::string> docs = large_documents();
  for (const Json& e : *parsed.value) docs.push_back(e.at("markdown").get<std::string>());
  for (const std::string& md : docs) {
    SCOPED_TRACE(md.substr(0, 200));
    EXPECT_EQ(streamed(md), whole(md));
    EXPECT_EQ(fenced_from_stream(md), fenced_from_events(md));
  }
}

// A long paragraph's events are made as the reader reaches them, not all at its start:
// also when its emphasis runs pair up all along it (each pair is settled as its closer
// arrives, also across links and brackets that close or fail), and when its runs can open
// but nothing after them can close.
TEST(MarkdownEventStream, MakesALongParagraphsEventsAPieceAtATime) {
  for (const std::string& md : {
           repeated("a\n", 50000) + repeated("*b* ", 20000),
           repeated("*a", 50000),
           repeated("**a**b_c_ ~~d~~", 20000),
           repeated("*a [b](u) c* [*d] e* ![f](g) ", 10000),
           repeated("*a ", 30000) + repeated("_b\n", 20000) + "**c",
       }) {
    SCOPED_TRACE(md.substr(0, 40));
    EventStream stream(md);
    ASSERT_TRUE(stream.has(10));
    EXPECT_LT(stream.list().events.size(), 10000u);
    EXPECT_EQ(stream.count(), whole(md).size());
  }
}

}  // namespace
}  // namespace zymc::md
