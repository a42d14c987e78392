// Deeply nested lists and quotes followed by blank, lazy and continuation lines, against
// the reference program: the same block events with the same ranges, and the same events
// on the whole; read whole and as a stream.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "markdown/event.hpp"
#include "markdown/oracle.hpp"
#include "support/test_support.hpp"

namespace zymc::md {
namespace {

std::string repeat(std::string_view s, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out.append(s);
  return out;
}

void expect_as_reference(const std::string& source) {
  std::vector<testing::FlatEvent> theirs;
  ASSERT_TRUE(testing::run_oracle(source, theirs));
  const auto expected = testing::merge_texts(theirs);
  const auto whole = testing::merge_texts(testing::flatten(parse_events(source)));
  EXPECT_EQ(testing::describe(testing::block_events(whole)), testing::describe(testing::block_events(expected)));
  EXPECT_EQ(testing::describe(whole), testing::describe(expected));
  // Read as a stream, as the document parser reads it (the blocks built as it goes when
  // nothing ahead can change them).
  EventStream stream(source);
  stream.count();
  EXPECT_EQ(testing::describe(testing::merge_texts(testing::flatten(stream.list()))), testing::describe(whole));
}

TEST(MarkdownNestedLines, DeepChainsThenBlankLazyAndContinuationLines) {
  ASSERT_TRUE(zymc::testing::have_program("pulldown-cmark"))
      << "pulldown-cmark, the reference program, is needed (scripts/install-deps installs it)";
  constexpr std::size_t kDepth = 300;
  const std::string deep = repeat("- ", kDepth) + "x\n";
  const std::string blanks = repeat("\n", 40);
  const std::string lazy = repeat("lazy\n", 40);
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"blank lines", deep + blanks + "after\n"},
      {"blank lines of blanks and tabs", deep + repeat("  \t \n", 20) + "after\n"},
      {"lazy lines", deep + lazy},
      {"lazy lines then blank lines", deep + lazy + blanks + "after\n"},
      {"blank lines then text at each depth",
       deep + "\n" + std::string(2 * kDepth, ' ') + "deepest\n\n" + std::string(2 * kDepth - 2, ' ') + "above\n\n" +
           std::string(20, ' ') + "tenth\n\n" + "  first\n"},
      {"an empty deepest item", repeat("- ", kDepth) + "\n" + blanks + "after\n"},
      {"an empty deepest item then its text", repeat("- ", kDepth) + "\n" + std::string(2 * kDepth, ' ') + "x\n\n"},
      {"ordered lists", repeat("1. ", kDepth) + "x\n" + blanks + lazy},
      {"quotes and items", repeat("- > ", kDepth / 2) + "x\n" + blanks + lazy},
      {"items in a quote", "> " + repeat("- ", kDepth) + "x\n>\n>\n> lazy\n\nafter\n"},
      {"a fence in the deepest item",
       repeat("- ", kDepth) + "```\n" + blanks + std::string(2 * kDepth, ' ') + "code\n" + "```\n"},
      {"indented code in the deepest item",
       deep + "\n" + std::string(2 * kDepth + 4, ' ') + "code\n\n" + std::string(2 * kDepth + 4, ' ') + "more\n"},
      {"a sibling item at each level after blank lines",
       deep + "\n" + std::string(2 * kDepth - 2, ' ') + "- y\n\n" + std::string(10, ' ') + "- z\n\n- w\n"},
      {"a heading and a rule after", deep + blanks + "# h\n\n---\n"},
  };
  for (const auto& [name, source] : cases) {
    SCOPED_TRACE(name);
    expect_as_reference(source);
  }
}

}  // namespace
}  // namespace zymc::md
