// Markdown that is not data survives formatting: each CommonMark example, placed in the
// body of an object after one field, is parsed and rebuilt; formatting the result again
// must change nothing, and no non-blank character or line of the example may disappear on
// the way.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/json.hpp"
#include "parser/parser.hpp"
#include "rebuild/rebuild.hpp"
#include "rebuild/round_trip_check.hpp"
#include "support/test_support.hpp"
#include "unicode/unicode.hpp"

namespace zymc::rebuild {
namespace {

struct Example {
  int number = 0;
  std::string markdown;  // arrows already turned into tabs
};

// The examples show a tab as "→" (an arrow, three bytes in UTF-8).
std::string arrows_to_tabs(const std::string& s) {
  static const std::string arrow = "\xE2\x86\x92";
  std::string out;
  for (std::size_t i = 0; i < s.size();) {
    if (s.compare(i, arrow.size(), arrow) == 0) {
      out.push_back('\t');
      i += arrow.size();
    } else {
      out.push_back(s[i++]);
    }
  }
  return out;
}

const std::vector<Example>& examples() {
  static const std::vector<Example> list = [] {
    std::vector<Example> out;
    auto parsed =
        json::parse(zymc::testing::read_file(zymc::testing::fixture_path("commonmark/examples.json")));
    if (!parsed.value) return out;
    for (const Json& e : *parsed.value) {
      out.push_back({e.at("example").get<int>(),
                     arrows_to_tabs(e.at("markdown").get<std::string>())});
    }
    return out;
  }();
  return list;
}

constexpr const char* kHost = "## Host [[host: Thing]]\n- a: 1\n\n";

using testing::format;
using testing::parse_full;

TEST(CommonMarkRoundTrip, ExamplesUnderAnObjectKeepTheirTextAndAreStable) {
  ASSERT_FALSE(examples().empty());
  for (const Example& ex : examples()) {
    SCOPED_TRACE("example " + std::to_string(ex.number));
    const std::string input = kHost + ex.markdown;
    const Json parsed = parse_full(input);
    const std::string once = rebuild_document(parsed);
    EXPECT_EQ(format(once), once) << "example " << ex.number << " not stable:\n" << ex.markdown;
    // A block swallowed by a field line (a block inside the item "- a: 1") is reported as
    // a parsing error; only silent losses count here.
    if (!testing::keeps_all_text(parsed)) continue;
    const testing::TextChange change = testing::text_change(input, once);
    EXPECT_EQ(change.lost, "") << ex.markdown << "\nformatted:\n" << once;
    EXPECT_EQ(change.added, "") << ex.markdown << "\nformatted:\n" << once;
    std::size_t at = 0;
    while (at < ex.markdown.size()) {
      std::size_t nl = ex.markdown.find('\n', at);
      if (nl == std::string::npos) nl = ex.markdown.size();
      std::string line(unicode::trim(std::string_view(ex.markdown).substr(at, nl - at)));
      at = nl + 1;
      if (line.empty()) continue;
      EXPECT_NE(once.find(line), std::string::npos)
          << "example " << ex.number << " lost the line [" << line << "]:\n" << ex.markdown << "\nformatted:\n" << once;
    }
  }
}

}  // namespace
}  // namespace zymc::rebuild
