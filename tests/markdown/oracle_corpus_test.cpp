// Our events and ranges against the reference program on the documents of
// tests/fixtures/markdown (tables, strikethrough, task lists, heading attributes, CRLF,
// annotations, nested lists, code fences, ZYM.md-like documents).
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "markdown/event.hpp"
#include "markdown/oracle.hpp"
#include "support/test_support.hpp"

namespace zymc::md {
namespace {

// Looks at the top directory only. Directory order is unspecified, hence the sort, which keeps
// runs and their output in a steady order.
std::vector<std::string> corpus_files() {
  std::vector<std::string> out;
  for (const auto& entry : std::filesystem::directory_iterator(zymc::testing::fixture_path("markdown"))) {
    if (entry.path().extension() == ".md") out.push_back(entry.path().string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

// The filter is applied to both sides after merging, so it never sees texts split differently by
// the two parsers.
template <typename Filter>
void compare_corpus(Filter filter) {
  ASSERT_TRUE(zymc::testing::have_program("pulldown-cmark"))
      << "pulldown-cmark, the reference program, is needed (scripts/install-deps installs it)";
  std::vector<std::string> files = corpus_files();
  // With no files the loop would compare nothing and the test would pass.
  ASSERT_FALSE(files.empty());
  for (const std::string& path : files) {
    SCOPED_TRACE(path);
    const std::string text = zymc::testing::read_file(path);
    std::vector<testing::FlatEvent> theirs;
    // A failed run leaves the function, skipping the remaining files, whereas a mismatch below is
    // recorded and the loop goes on.
    ASSERT_TRUE(testing::run_oracle(text, theirs));
    auto expected = filter(testing::merge_texts(theirs));
    auto actual = filter(testing::merge_texts(testing::flatten(parse_events(text))));
    EXPECT_EQ(testing::describe(actual), testing::describe(expected));
  }
}

// Compares structure alone, so a difference only in inline parsing shows up in the next test and
// not here.
TEST(MarkdownCorpus, BlockEventsAndRangesMatchTheReference) {
  compare_corpus([](std::vector<testing::FlatEvent> v) { return testing::block_events(v); });
}

TEST(MarkdownCorpus, AllEventsAndRangesMatchTheReference) {
  compare_corpus([](std::vector<testing::FlatEvent> v) { return v; });
}

}  // namespace
}  // namespace zymc::md
