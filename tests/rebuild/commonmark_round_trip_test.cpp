// Markdown that is not data survives formatting: each CommonMark example, placed in the
// body of an object after one field, is parsed and rebuilt; formatting the result again
// must change nothing, and no non-blank line of the example may disappear on the way.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "json/json.hpp"
#include "parser/parser.hpp"
#include "rebuild/rebuild.hpp"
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

Json parse_full(const std::string& text) {
  parser::ParseOptions options;
  options.format = parser::OutputFormat::Full;
  return parser::parse_document(text, options);
}

std::string format(const std::string& text) { return rebuild_document(parse_full(text)); }

bool has_parsing_error(const Json& objects) {
  for (const Json& object : objects) {
    if (object.is_object() && object.value("__kind", Json()) == Json("__ParsingError")) return true;
  }
  return false;
}

// Examples that do not survive, with the reason: white space that is kept once and
// normalised when read back, and a definition inside a block quote.
const std::map<int, std::string>& known_changes() {
  static const std::map<int, std::string> m = [] {
    std::map<int, std::string> out;
    const std::string nested =
        "blocks nested in a field's list item are kept as one comment with their relative "
        "indentation and blank lines; reading the written comment back normalises that white "
        "space";
    for (int n : {111, 112, 183, 184}) out[n] = nested;
    out[218] = "a link reference definition inside a block quote is not kept (the quote is kept as "
               "the text of its blocks, and a definition makes none)";
    return out;
  }();
  return m;
}

TEST(CommonMarkRoundTrip, ExamplesUnderAnObjectKeepTheirTextAndAreStable) {
  ASSERT_FALSE(examples().empty());
  for (const Example& ex : examples()) {
    if (known_changes().count(ex.number) != 0) continue;
    SCOPED_TRACE("example " + std::to_string(ex.number));
    const Json parsed = parse_full(kHost + ex.markdown);
    const std::string once = rebuild_document(parsed);
    const std::string twice = format(once);
    EXPECT_EQ(twice, once) << "example " << ex.number << " not stable:\n" << ex.markdown;
    // A block swallowed by a field line (a block inside the item "- a: 1") is reported as
    // a parsing error, and what it held is not kept; only silent losses count here.
    if (has_parsing_error(parsed)) continue;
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
