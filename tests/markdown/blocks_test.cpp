// Block-level behaviour that the conformance examples do not show: the extension blocks,
// the data carried by events, and texts that view the source.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "markdown/blocks.hpp"
#include "markdown/event.hpp"
#include "markdown/html_render.hpp"
#include "markdown/inlines.hpp"
#include "markdown/oracle.hpp"

namespace zymc::md {
namespace {

std::string flat(std::string_view md) {
  return testing::describe(testing::merge_texts(testing::flatten(parse_events(md))));
}

TEST(MarkdownBlocks, EmptyAndBlankInputsGiveNoEvents) {
  for (std::string_view md : {"", "\n", "   \n\n", "\r\n"}) {
    EXPECT_TRUE(parse_events(md).events.empty()) << md;
  }
}

TEST(MarkdownBlocks, HeadingAttributesAreTakenOffTheText) {
  struct Case {
    std::string_view md;
    std::string_view text;
    std::string_view id;
    int level;
  };
  const Case cases[] = {
      {"## Title {#x .y}\n", "Title", "x", 2},
      {"# Only classes {.c}\n", "Only classes", "", 1},
      {"Setext {#s}\n===\n", "Setext", "s", 1},
      {"## User [[u: Person]]\n", "User [[u: Person]]", "", 2},
      {"## User [[u: Person]] {#u}\n", "User [[u: Person]]", "u", 2},
      {"### Closed ###\n", "Closed", "", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.md));
    EventList ev = parse_events(c.md);
    ASSERT_GE(ev.events.size(), 3u);
    const Event& start = ev.events.front();
    EXPECT_EQ(start.kind, EventKind::Start);
    EXPECT_EQ(start.tag, Tag::Heading);
    EXPECT_EQ(start.heading_level, c.level);
    EXPECT_EQ(ev.title(start), c.id);
    std::string text;
    for (const Event& e : ev.events)
      if (e.kind == EventKind::Text) text += e.text;
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(start.end, c.md.find('\n', c.md.size() - 1) + 1);  // covers the whole line(s)
  }
}

TEST(MarkdownBlocks, TaskListMarkersPrecedeTheItemText) {
  EXPECT_EQ(flat("- [ ] open\n- [x] done\n- [X] Done\n- [y] not\n"),
            "0..43: Start(List)\n"
            "0..11: Start(Item)\n2..5: TaskListMarker false\n6..10: Text \"open\"\n0..11: End(Item)\n"
            "11..22: Start(Item)\n13..16: TaskListMarker true\n17..21: Text \"done\"\n11..22: End(Item)\n"
            "22..33: Start(Item)\n24..27: TaskListMarker true\n28..32: Text \"Done\"\n22..33: End(Item)\n"
            "33..43: Start(Item)\n35..42: Text \"[y] not\"\n33..43: End(Item)\n"
            "0..43: End(List)\n");
  // Outside a list item the brackets are plain text.
  EXPECT_EQ(flat("[ ] not a task\n"), "0..15: Start(Paragraph)\n0..14: Text \"[ ] not a task\"\n0..15: End(Paragraph)\n");
}

TEST(MarkdownBlocks, TablesPadShortRowsAndDropExtraCells) {
  const std::string md = "| a | b |\n|:-|-:|\n| 1 |\n| 1 | 2 | 3 |\n";
  EventList ev = parse_events(md);
  ASSERT_FALSE(ev.events.empty());
  const Event& table = ev.events.front();
  ASSERT_EQ(table.tag, Tag::Table);
  ASSERT_EQ(ev.table(table).column_count, 2u);
  EXPECT_EQ(ev.alignments.at(ev.table(table).align_index), Alignment::Left);
  EXPECT_EQ(ev.alignments.at(ev.table(table).align_index + 1), Alignment::Right);
  EXPECT_EQ(flat(md),
            "0..38: Start(Table Left Right)\n"
            "0..10: Start(TableHead)\n1..4: Start(TableCell)\n2..3: Text \"a\"\n1..4: End(TableCell)\n"
            "5..8: Start(TableCell)\n6..7: Text \"b\"\n5..8: End(TableCell)\n0..10: End(TableHead)\n"
            "18..24: Start(TableRow)\n19..22: Start(TableCell)\n20..21: Text \"1\"\n19..22: End(TableCell)\n"
            "24..24: Start(TableCell)\n24..24: End(TableCell)\n18..24: End(TableRow)\n"
            "24..38: Start(TableRow)\n25..28: Start(TableCell)\n26..27: Text \"1\"\n25..28: End(TableCell)\n"
            "29..32: Start(TableCell)\n30..31: Text \"2\"\n29..32: End(TableCell)\n24..38: End(TableRow)\n"
            "0..38: End(Table Left Right)\n");
}

TEST(MarkdownBlocks, NoTableWithoutAMatchingDelimiterRow) {
  struct Case {
    std::string_view md;
    std::string_view first;
  };
  const Case cases[] = {
      {"| a | b |\n|---|\n", "Start(Paragraph)"},      // cell counts differ
      {"a\n---\n", "Start(Heading 2)"},                // setext underline, no pipe
      {"| a |\n| x |\n", "Start(Paragraph)"},          // no delimiter row
      {"| a |\n|:-:|\n", "Start(Table Center)"},
  };
  for (const Case& c : cases) {
    std::string out = flat(c.md);
    EXPECT_NE(out.find(c.first), std::string::npos) << c.md << "\n" << out;
  }
}

TEST(MarkdownBlocks, CodeBlocksGiveOneTextPerLineAndTheirInfoString) {
  const std::string md = "```json example\n{\"a\": 1}\n\n```\n";
  EventList ev = parse_events(md);
  ASSERT_EQ(ev.events.size(), 4u);
  EXPECT_TRUE(ev.events[0].fenced);
  EXPECT_EQ(ev.events[0].text, "json example");
  EXPECT_EQ(ev.events[1].text, "{\"a\": 1}\n");
  EXPECT_EQ(ev.events[2].text, "\n");
  // Undecoded texts view the source itself.
  EXPECT_EQ(ev.events[1].text.data(), md.data() + 16);
  EXPECT_EQ(ev.events[3].end, md.size() - 1);  // the closing fence, without its line feed

  // CRLF line ends and split tabs give decoded texts.
  EventList crlf = parse_events("    x\r\n    y\r\n");
  ASSERT_EQ(crlf.events.size(), 4u);
  EXPECT_FALSE(crlf.events[0].fenced);
  EXPECT_EQ(crlf.events[1].text, "x\n");
  EXPECT_EQ(crlf.events[2].text, "y\n");
  // NUL becomes U+FFFD; a lone carriage return ends a line too.
  EventList nul = parse_events(std::string_view("    a\0b\r    c", 13));
  ASSERT_EQ(nul.events.size(), 4u);
  EXPECT_EQ(nul.events[1].text, "a\xEF\xBF\xBD" "b\n");
  EXPECT_EQ(nul.events[2].text, "c\n");
  EventList tab = parse_events(">\t\tfoo\n");
  std::string code;
  for (const Event& e : tab.events)
    if (e.kind == EventKind::Text) code += e.text;
  EXPECT_EQ(code, "  foo\n");
}

TEST(MarkdownBlocks, HtmlBlocksAreWrappedInTheirOwnStartAndEnd) {
  const std::string md = "<!-- note\nmore -->\n\npara\n";
  EventList ev = parse_events(md);
  ASSERT_GE(ev.events.size(), 4u);
  EXPECT_EQ(ev.events[0].kind, EventKind::Start);
  EXPECT_EQ(ev.events[0].tag, Tag::HtmlBlock);
  EXPECT_EQ(ev.events[0].start, 0u);
  EXPECT_EQ(ev.events[0].end, 19u);
  EXPECT_EQ(ev.events[1].kind, EventKind::Html);
  EXPECT_EQ(ev.events[1].text, "<!-- note\n");
  EXPECT_EQ(ev.events[2].kind, EventKind::Html);
  EXPECT_EQ(ev.events[2].text, "more -->\n");
  EXPECT_EQ(ev.events[3].kind, EventKind::End);
  EXPECT_EQ(ev.events[3].tag, Tag::HtmlBlock);
}

TEST(MarkdownBlocks, ListsCarryOrderAndStartNumber) {
  struct Case {
    std::string_view md;
    bool ordered;
    std::uint64_t start;
  };
  const Case cases[] = {{"- a\n", false, 0}, {"1. a\n", true, 1}, {"7) a\n", true, 7}, {"003. a\n", true, 3}};
  for (const Case& c : cases) {
    EventList ev = parse_events(c.md);
    ASSERT_FALSE(ev.events.empty());
    EXPECT_EQ(ev.events[0].tag, Tag::List) << c.md;
    EXPECT_EQ(ev.events[0].ordered, c.ordered) << c.md;
    EXPECT_EQ(ev.events[0].list_start(), c.start) << c.md;
  }
}

// Cases where block parsers disagree; these follow the CommonMark rules.
TEST(MarkdownBlocks, InterruptionAndContinuationRules) {
  struct Case {
    std::string_view md;
    std::string_view html;
  };
  const Case cases[] = {
      // A block quote interrupts a paragraph, with or without a blank after ">".
      {"a\n>b\n", "<p>a</p>\n<blockquote>\n<p>b</p>\n</blockquote>\n"},
      // A tab at the start of a line is four columns of indentation.
      {"\t>\n", "<pre><code>&gt;\n</code></pre>\n"},
      // An empty list item cannot interrupt a paragraph.
      {"a | b\n1.\n", "<p>a | b\n1.</p>\n"},
      // An item that starts with a blank line needs the marker width plus one column.
      {"1.\n  2) x\n", "<ol>\n<li></li>\n</ol>\n<ol start=\"2\">\n<li>x</li>\n</ol>\n"},
      // A kind 7 HTML line cannot interrupt a paragraph, even a lazily continued one.
      {"- a\n</pre>\n", "<ul>\n<li>a\n</pre></li>\n</ul>\n"},
      // An underline below link reference definitions alone makes no heading.
      {"[x]: /u\n---\n", "<hr />\n"},
      {"[x]: /u\n===\n", "<p>===</p>\n"},
      // A blank line (even of spaces) after an empty item ends it.
      {"-\n   \n  a\n", "<ul>\n<li></li>\n</ul>\n<p>a</p>\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(testing::render_html(parse_events(c.md)), c.html) << c.md;
  }
}

// Lines without any inline markup skip the inline parser; what they give must be what
// the inline parser would have given.
TEST(MarkdownBlocks, PlainLinesGiveWhatTheInlineParserGives) {
  const std::string_view lines[] = {"plain words", "name: Zur", "count: 42", "x1 - 42 + 7 = 49",
                                    "caf\xC3\xA9 \xE2\x86\x92 ok", "a#b {x} (y) \"q\" 'r'",
                                    "mail: someone@example.com", "https://example.com/path?q=1",
                                    "tabs\tinside", "ends with dot."};
  for (std::string_view line : lines) {
    SCOPED_TRACE(std::string(line));
    EventList direct;
    parse_inlines(line, std::vector<Segment>{Segment{0, line.size()}}, LinkDefinitions{}, direct);
    EventList whole = parse_events(line);
    ASSERT_EQ(whole.events.size(), direct.events.size() + 2);  // inside Start/End(Paragraph)
    EXPECT_EQ(testing::describe(testing::flatten(direct)),
              testing::describe(testing::flatten(EventList{
                  std::vector<Event>(whole.events.begin() + 1, whole.events.end() - 1), {}, {}})));
  }
}

}  // namespace
// Link reference definitions make no events; the event list keeps their source ranges so
// that a reader can keep them: one range per run at the start of a paragraph, in order.
TEST(MarkdownBlocks, DefinitionRangesAreRecordedInSourceOrder) {
  const std::string md = "[a]: /x\n[b]: /y\n\npara\n\n> [c]: /z\n> text\n\n[d]: /w\n";
  const EventList list = parse_events(md);
  std::vector<std::string> texts;
  for (const SourceRange& r : list.definitions) texts.emplace_back(md.substr(r.start, r.end - r.start));
  EXPECT_EQ(texts, (std::vector<std::string>{"[a]: /x\n[b]: /y", "[c]: /z", "[d]: /w"}));
  EXPECT_TRUE(parse_events("para [a]\n").definitions.empty());
}

// Paragraph and heading lines are kept in 8 bytes when the source is under 4 GiB and in
// 16 beyond: both pools give back the lines they were given, trimmed ends included, and
// the wide one keeps offsets past 4 GiB.
TEST(MarkdownBlocks, SegmentPoolsOfBothWidthsGiveBackTheirLines) {
  constexpr std::size_t kFar = std::size_t{5} << 30;
  struct Case {
    std::size_t source_size;
    std::vector<Segment> lines;
  };
  const Case cases[] = {
      {100, {{0, 3}, {4, 9}, {12, 12}, {13, 99}}},
      {0xFFFFFFFFu, {{0, 1}, {0xFFFFFFF0u, 0xFFFFFFFFu}}},
      {kFar, {{0, 1}, {2, 7}, {kFar - 10, kFar - 1}, {kFar - 1, kFar}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source_size);
    blocks::SegmentPool pool(c.source_size);
    pool.reserve(2);
    pool.push_back(Segment{1, 2});  // another block's line before these
    for (const Segment& seg : c.lines) pool.push_back(seg);
    // A heading underline trims the last line of its paragraph.
    std::vector<Segment> want = c.lines;
    want.back().end -= 1;
    pool.set_end(pool.size() - 1, want.back().end);
    ASSERT_EQ(pool.size(), want.size() + 1);
    const Lines got = pool.lines(1, want.size());
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t k = 0; k < want.size(); ++k) {
      EXPECT_EQ(got[k].start, want[k].start) << k;
      EXPECT_EQ(got[k].end, want[k].end) << k;
      EXPECT_EQ(pool[k + 1].start, want[k].start) << k;
    }
    EXPECT_EQ(got.front().start, want.front().start);
    EXPECT_EQ(got.back().end, want.back().end);
    const Lines rest = got.from(1);
    ASSERT_EQ(rest.size(), want.size() - 1);
    EXPECT_EQ(rest.front().start, want[1].start);
    EXPECT_EQ(rest.back().end, want.back().end);
  }
}

// A tree built a line at a time, as the event walk reads it, gives the blocks of the tree
// built whole (the same blocks under the same numbers), and frees the top-level blocks
// the reader has passed. Only a source without definitions and fences is built that way.
TEST(MarkdownBlocks, LazyTreeGivesTheWholeTreesBlocksAndFreesThosePassed) {
  EXPECT_FALSE(blocks::LazyTree::fits("text\n[a]: /u\n"));
  EXPECT_FALSE(blocks::LazyTree::fits("```\ncode\n```\n"));
  EXPECT_FALSE(blocks::LazyTree::fits("~~~"));
  EXPECT_TRUE(blocks::LazyTree::fits("[a] : /u ~~x~~ ``y`` \n"));

  std::string md;
  for (int k = 0; k < 400; ++k)
    md += "# h\n\npara\nlazy\n\n| a |\n|:-|\n| 1 |\n\n- x\n\n  y\n> q\n\n    code\n\n<p>\n\nS\n---\n";
  md += "- tail";
  ASSERT_TRUE(blocks::LazyTree::fits(md));
  const blocks::Tree whole = blocks::build(md);
  blocks::LazyTree lazy(md);
  const blocks::Tree& tree = lazy.tree();
  while (tree.document.first_child == blocks::kNone && lazy.step()) {
  }
  std::int32_t top = tree.document.first_child;
  std::size_t tops = 0;
  for (std::int32_t w = whole.document.first_child; w != blocks::kNone; w = whole.node(w).next, ++tops) {
    ASSERT_EQ(top, w);
    while (tree.node(top).open && lazy.step()) {
    }
    const std::int32_t w_end = whole.node(w).next != blocks::kNone ? whole.node(w).next
                                                                   : static_cast<std::int32_t>(whole.nodes.size());
    for (std::int32_t id = w; id < w_end; ++id) {
      SCOPED_TRACE(id);
      const blocks::Node& a = whole.node(id);
      const blocks::Node& b = tree.node(id);
      EXPECT_EQ(a.kind, b.kind);
      EXPECT_EQ(a.start, b.start);
      EXPECT_EQ(a.end, b.end);
      EXPECT_EQ(a.parent, b.parent);
      EXPECT_EQ(a.first_child, b.first_child);
      EXPECT_EQ(a.tight, b.tight);
      EXPECT_EQ(a.open, b.open);
      ASSERT_EQ(a.count, b.count);
      if (a.kind == blocks::Kind::Paragraph || a.kind == blocks::Kind::Heading) {
        const Lines la = whole.segments.lines(a.first, a.count);
        const Lines lb = tree.segments.lines(b.first, b.count);
        for (std::size_t k = 0; k < la.size(); ++k) EXPECT_EQ(la[k].end, lb[k].end);
      } else if (a.kind == blocks::Kind::Table) {
        for (std::uint32_t k = 0; k < a.count; ++k) EXPECT_EQ(whole.rows[a.first + k].end, tree.rows[b.first + k].end);
      } else if (a.kind == blocks::Kind::CodeBlock || a.kind == blocks::Kind::HtmlBlock) {
        for (std::uint32_t k = 0; k < a.count; ++k) EXPECT_EQ(whole.raw[a.first + k].end, tree.raw[b.first + k].end);
      }
    }
    while (tree.node(top).next == blocks::kNone && lazy.step()) {
    }
    top = tree.node(top).next;
    if (top != blocks::kNone) lazy.release_before(top);
  }
  EXPECT_EQ(top, blocks::kNone);
  EXPECT_FALSE(lazy.step());
  EXPECT_EQ(tops, 400u * 8 + 1);
  // What is kept is the last few top-level blocks, not the document's.
  EXPECT_GT(tree.nodes.base(), whole.nodes.size() / 2);
  EXPECT_EQ(tree.nodes.size(), whole.nodes.size());
}

}  // namespace zymc::md
