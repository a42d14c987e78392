// The inline parser with working memory kept between blocks: every block must come out
// exactly as it does from a fresh parser, and reference links must not copy their
// definition's texts once per use.
#include <gtest/gtest.h>

#include <cstddef>
#include <set>
#include <string>
#include <vector>

#include "markdown/event.hpp"
#include "markdown/inlines.hpp"

namespace zymc::md {
namespace {

std::string describe(const EventList& list, std::size_t from, std::size_t to) {
  const EventChunks& events = list.events;
  std::string out;
  for (std::size_t k = from; k < to; ++k) {
    const Event& e = events[k];
    out += std::to_string(static_cast<int>(e.kind)) + "/" + std::to_string(static_cast<int>(e.tag)) +
           "/" + std::to_string(static_cast<int>(e.link_kind)) + " " + std::to_string(e.start) + ".." +
           std::to_string(e.end) + " [" + std::string(e.text) + "] [" + std::string(list.title(e)) + "]\n";
  }
  return out;
}

// The lines of one block: each "\n"-separated line, without its leading blanks.
std::vector<Segment> lines_of(std::string_view source, std::size_t from, std::size_t to) {
  std::vector<Segment> out;
  std::size_t pos = from;
  while (pos <= to) {
    std::size_t nl = source.find('\n', pos);
    if (nl == std::string_view::npos || nl > to) nl = to;
    std::size_t start = pos;
    while (start < nl && source[start] == ' ') ++start;
    out.push_back({start, nl});
    pos = nl + 1;
  }
  return out;
}

TEST(InlineScratch, ReusedScratchGivesWhatAFreshParserGives) {
  // Blocks in the order they are parsed: each may leave state behind (backtick runs,
  // delimiters, brackets, joined lines) that the next must not see.
  const std::vector<std::string> blocks = {
      "a `b` and\n``c`` over ```\ntwo lines",
      "x ``` y",  // the closer of the same length was in the block before
      "`` z `` and `open",
      "*emphasis\nacross* lines **strong** ~~gone~~ _under_",
      "*unclosed and [open bracket",
      "[foo] and [Foo][] and ![img][foo] and [bar][foo]",
      "[foo](</in line> \"t\") &amp; &copy; \\* <http://a.b/c> <x@y.z>",
      "hard  \nbreak\\\nand soft\nbreak",
      "<span a=\"1\">raw</span> <!-- comment\nover lines -->",
      "plain",
      "[foo]",
  };
  const LinkDefinitions defs = {{"foo", {"/destination/of/foo", "the title"}}};

  std::string source;
  std::vector<std::pair<std::size_t, std::size_t>> ranges;
  for (const std::string& b : blocks) {
    ranges.emplace_back(source.size(), source.size() + b.size());
    source += b + "\n\n";
  }

  EventList shared;
  InlineScratch scratch;
  for (std::size_t k = 0; k < blocks.size(); ++k) {
    SCOPED_TRACE(blocks[k]);
    const std::vector<Segment> lines = lines_of(source, ranges[k].first, ranges[k].second);
    EventList fresh;
    parse_inlines(source, lines, defs, fresh);
    const std::size_t before = shared.events.size();
    parse_inlines(source, lines, defs, shared, scratch);
    EXPECT_EQ(describe(shared, before, shared.events.size()), describe(fresh, 0, fresh.events.size()));
  }
}

TEST(InlineScratch, ReferenceDefinitionTextsAreStoredOncePerDocument) {
  // A long destination used many times: each use points at one stored copy.
  const std::string destination = "/" + std::string(2000, 'd');
  std::string md = "[ref]: " + destination + " \"a title\"\n\n";
  for (int p = 0; p < 50; ++p) md += "[ref] and [x][ref] and ![ref]\n\n";
  md += "- [ref]\n- > [ref][]\n";

  const EventList list = parse_events(md);
  std::set<const char*> destinations;
  std::size_t links = 0;
  for (const Event& e : list.events) {
    if (e.kind != EventKind::Start || (e.tag != Tag::Link && e.tag != Tag::Image)) continue;
    ++links;
    EXPECT_EQ(e.text, destination);
    EXPECT_EQ(list.title(e), "a title");
    destinations.insert(e.text.data());
  }
  EXPECT_EQ(links, 50u * 3 + 2);
  EXPECT_EQ(destinations.size(), 1u);
  std::size_t stored = 0;
  for (const std::string& s : list.storage) stored += s.size();
  EXPECT_LT(stored, 2 * destination.size());
}

}  // namespace
}  // namespace zymc::md
