// Inputs that make naive Markdown parsers quadratic or overflow their stack. Here they
// only have to come out right; their speed is measured in bench/.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "markdown/event.hpp"

namespace zymc::md {
namespace {

// Reserves the exact final size up front, so even the longest inputs are built with a single
// allocation. A count of 0 gives an empty string.
std::string repeat(std::string_view s, std::size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (std::size_t i = 0; i < n; ++i) out.append(s);
  return out;
}

// UTF-8 continuation bytes have the bit form 10xxxxxx, and the mask keeps just the top two bits.
// In "\xC3\xA9" the lead byte gives 0xC0 and is a boundary, while 0xA9 gives 0x80 and is not.
bool is_continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Starts and ends pair up with the same tag, and every range lies inside the source on
// character boundaries.
void expect_well_formed(std::string_view source, const EventList& list) {
  // Tags opened but not yet closed, innermost last. A fatal ASSERT leaves only this helper, so the
  // calling test carries on with its own checks after a failure here.
  std::vector<Tag> open;
  for (const Event& e : list.events) {
    ASSERT_LE(e.start, e.end);
    ASSERT_LE(e.end, source.size());
    // An offset equal to the source size is a valid boundary but has no byte to look at, so the
    // character check applies only below it.
    if (e.start < source.size()) {
      ASSERT_FALSE(is_continuation_byte(source[e.start]));
    }
    if (e.end < source.size()) {
      ASSERT_FALSE(is_continuation_byte(source[e.end]));
    }
    if (e.kind == EventKind::Start) open.push_back(e.tag);
    if (e.kind == EventKind::End) {
      // Must come before back() and pop_back(), which are undefined on an empty vector.
      ASSERT_FALSE(open.empty());
      ASSERT_EQ(open.back(), e.tag);
      open.pop_back();
    }
  }
  // Catches a Start whose End never came; the loop itself only notices an End without its Start.
  EXPECT_TRUE(open.empty());
}

std::size_t count(const EventList& list, EventKind kind, Tag tag) {
  std::size_t n = 0;
  for (const Event& e : list.events)
    if (e.kind == kind && e.tag == tag) ++n;
  return n;
}

// Joins the text with no separators and drops the other event kinds, so markup that leaked into
// the text shows up as extra characters in the result.
std::string all_text(const EventList& list) {
  std::string out;
  for (const Event& e : list.events)
    if (e.kind == EventKind::Text || e.kind == EventKind::Code) out.append(e.text);
  return out;
}

// Each repeated marker must open exactly one container, so 10000 copies of "> " before "a" give
// 10000 BlockQuote starts. The text has to be "a" alone, which shows that no marker was taken as
// content.
TEST(MarkdownPathological, DeeplyNestedContainersKeepTheirStructure) {
  constexpr std::size_t kDepth = 10000;
  struct Case {
    std::string name;
    std::string source;
    Tag tag;
    std::size_t depth;
  };
  const std::vector<Case> cases = {
      {"block quotes on one line", repeat("> ", kDepth) + "a\n", Tag::BlockQuote, kDepth},
      {"block quotes without blanks", repeat(">", kDepth) + "a\n", Tag::BlockQuote, kDepth},
      {"bullet lists on one line", repeat("- ", kDepth) + "a\n", Tag::Item, kDepth},
      {"ordered lists on one line", repeat("1. ", kDepth) + "a\n", Tag::Item, kDepth},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EventList ev = parse_events(c.source);
    expect_well_formed(c.source, ev);
    EXPECT_EQ(count(ev, EventKind::Start, c.tag), c.depth);
    EXPECT_EQ(all_text(ev), "a");
  }
}

TEST(MarkdownPathological, ListsNestedByIndentationLineAfterLine) {
  constexpr std::size_t kDepth = 1000;
  std::string md;
  // "- " is two columns wide, so an indent of 2 * i puts each bullet at the content column of the
  // item above and opens one more list inside it. The indents add up to 999000 spaces, which makes
  // this input about a million bytes long from only 1000 lines.
  for (std::size_t i = 0; i < kDepth; ++i) md += std::string(2 * i, ' ') + "- x\n";
  EventList ev = parse_events(md);
  expect_well_formed(md, ev);
  EXPECT_EQ(count(ev, EventKind::Start, Tag::List), kDepth);
  EXPECT_EQ(all_text(ev), repeat("x", kDepth));
}

// These cases check that the events are well formed and not empty, without pinning what each input
// parses to.
TEST(MarkdownPathological, InlineHeavyInputsComeOutWhole) {
  struct Case {
    std::string name;
    std::string source;
  };
  const std::vector<Case> cases = {
      {"nested brackets", repeat("[", 50000) + "a" + repeat("]", 50000)},
      {"brackets then parens", repeat("[a](", 20000) + repeat(")", 20000)},
      {"run of stars", "a" + repeat("*", 50000) + "b"},
      {"run of underscores", "a" + repeat("_", 50000) + "b"},
      {"alternating openers", repeat("*a _b ", 10000)},
      {"a**b repeated", repeat("a**b", 20000)},
      {"nested emphasis", repeat("*a ", 10000) + "b" + repeat(" a*", 10000)},
      {"many backtick runs", [] {
         std::string s;
         // Run lengths go from 1 to 300 without repeating, so no run finds a closing run of its
         // own length. That is 45150 backticks in all, and a parser that searches to the end for
         // each run does the most work here.
         for (std::size_t i = 1; i <= 300; ++i) s += std::string(i, '`') + "x";
         return s;
       }()},
      {"unclosed angle brackets", repeat("<a ", 20000)},
      {"many link definitions", [] {
         std::string s;
         // The definitions end with a newline and one more follows, so the reference stands in its
         // own paragraph after a blank line. It names the last of the 20000 labels.
         for (int i = 0; i < 20000; ++i) s += "[l" + std::to_string(i) + "]: /u" + std::to_string(i) + "\n";
         return s + "\n[l19999]\n";
       }()},
      {"many table rows", "| a | b |\n|---|---|\n" + repeat("| 1 | 2 |\n", 20000)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EventList ev = parse_events(c.source);
    expect_well_formed(c.source, ev);
    EXPECT_FALSE(ev.events.empty());
  }
}

TEST(MarkdownPathological, WideTablesOverShortRowsStayLinear) {
  // 5000 columns over 5000 one-cell rows would need 25 million made-up empty cells.
  std::string md = repeat("|a", 5000) + "|\n" + repeat("|-", 5000) + "|\n" + repeat("x\n", 5000);
  EventList ev = parse_events(md);
  expect_well_formed(md, ev);
  // The source is 10002 + 10002 + 10000 = 30004 bytes, so the limit is 600080 events. Filling
  // every short row up to 5000 cells would go far beyond it.
  EXPECT_LT(ev.events.size(), 20 * md.size());
  EXPECT_EQ(count(ev, EventKind::Start, Tag::Table), 1u);
  // The rows that no longer fit are plain text after the table.
  EXPECT_GE(count(ev, EventKind::Start, Tag::Paragraph), 1u);
  // Normal tables are not affected.
  std::string small = "| a | b | c |\n|---|---|---|\n" + repeat("| 1 |\n", 1000);
  // Rows with one cell out of three still all become table rows. The header line is not counted as
  // a TableRow, hence 1000 and not 1001.
  EXPECT_EQ(count(parse_events(small), EventKind::Start, Tag::TableRow), 1000u);
}

TEST(MarkdownPathological, ManyLinesOfBlocksStayInOrder) {
  std::string md;
  for (int i = 0; i < 5000; ++i) md += "# h\n\n> q\n\n- i\n\n```\nc\n```\n\npara\n\n";
  EventList ev = parse_events(md);
  expect_well_formed(md, ev);
  EXPECT_EQ(count(ev, EventKind::Start, Tag::Heading), 5000u);
  EXPECT_EQ(count(ev, EventKind::Start, Tag::CodeBlock), 5000u);
  std::size_t last = 0;
  for (const Event& e : ev.events) {
    if (e.kind != EventKind::Start) continue;
    // Equal offsets are allowed because a container and its first child can begin at the same
    // byte, as a list and its first item do. Only Start events are compared.
    EXPECT_GE(e.start, last);
    last = e.start;
  }
}

// The NUL piece is built with an explicit length, since a plain "\0" literal would turn into an
// empty string. "\n" is listed twice and so is drawn twice as often as the other pieces.
TEST(MarkdownPathological, RandomDocumentsGiveWellFormedEvents) {
  // Pieces that start, end and nest blocks, with tabs, CR, NUL and multi-byte text.
  const std::vector<std::string> pieces = {
      ">", " ", "-", "*", "+", "1.", "2)", "#", "`", "```", "~~~", "<", "<div>", "<!--", "-->",
      "|", "|---|", ":", "=", "_", "[", "]", "(", ")", "\\", "{#a}", "[[#r]]", "[x]: /u",
      "x", "\t", "\n", "\n", "\r\n", "\r", std::string(1, '\0'), "\xC3\xA9", "    "};
  // The seed is fixed and the standard defines the output of mt19937, so the same documents come
  // up on each run and a failing one can be reproduced.
  std::mt19937 rng(666);
  for (int round = 0; round < 500; ++round) {
    std::string md;
    // Gives 1 to 60 pieces, so the document is never empty.
    const std::size_t n = 1 + rng() % 60;
    for (std::size_t i = 0; i < n; ++i) md += pieces[rng() % pieces.size()];
    SCOPED_TRACE(md);
    expect_well_formed(md, parse_events(md));
  }
}

}  // namespace
}  // namespace zymc::md
