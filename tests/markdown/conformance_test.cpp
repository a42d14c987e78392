// The CommonMark examples: every one must render to the expected HTML, and produce the
// same events and byte ranges as the reference program, apart from the listed cases.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "json/json.hpp"
#include "markdown/event.hpp"
#include "markdown/html_render.hpp"
#include "markdown/oracle.hpp"
#include "support/test_support.hpp"

namespace zymc::md {
namespace {

using testing::arrows_to_tabs;

struct Example {
  int number = 0;
  std::string section;
  std::string markdown;  // as given, tabs shown as arrows
  std::string html;
};

const std::vector<Example>& examples() {
  static const std::vector<Example> list = [] {
    std::vector<Example> out;
    auto parsed = json::parse(zymc::testing::read_file(zymc::testing::fixture_path("commonmark/examples.json")));
    if (!parsed.value) return out;
    for (const Json& e : *parsed.value) {
      out.push_back({e.at("example").get<int>(), e.at("section").get<std::string>(),
                     e.at("markdown").get<std::string>(), e.at("html").get<std::string>()});
    }
    return out;
  }();
  return list;
}

// Examples whose HTML we knowingly do not reproduce, with the reason.
const std::map<int, std::string>& html_exceptions() {
  static const std::map<int, std::string> m = {};
  return m;
}

// The usual normalisation of CommonMark test runs: outside <pre> elements, runs of white
// space count as one blank, so "foo \nbar" and "foo\nbar" render the same paragraph.
std::string normalize_html(std::string_view html) {
  std::string out;
  bool in_pre = false;
  bool in_space = false;
  for (std::size_t i = 0; i < html.size(); ++i) {
    if (html.compare(i, 4, "<pre") == 0) in_pre = true;
    if (html.compare(i, 6, "</pre>") == 0) in_pre = false;
    char c = html[i];
    if (!in_pre && (c == ' ' || c == '\t' || c == '\n')) {
      if (!in_space) out.push_back(' ');
      in_space = true;
      continue;
    }
    in_space = false;
    out.push_back(c);
  }
  return out;
}

TEST(CommonMarkConformance, EveryExampleRendersTheExpectedHtml) {
  ASSERT_EQ(examples().size(), 652u);
  std::string failures;
  for (const Example& ex : examples()) {
    if (html_exceptions().count(ex.number)) continue;
    const std::string md = arrows_to_tabs(ex.markdown);
    const std::string expected = arrows_to_tabs(ex.html);
    const std::string actual = testing::render_html(parse_events(md));
    if (actual != expected && normalize_html(actual) != normalize_html(expected)) {
      failures += "example " + std::to_string(ex.number) + " (" + ex.section + ")\n  markdown: " +
                  json::dump(Json(md), false) + "\n  expected: " + json::dump(Json(expected), false) +
                  "\n  actual:   " + json::dump(Json(actual), false) + "\n";
    }
  }
  EXPECT_TRUE(failures.empty()) << failures;
}

}  // namespace
}  // namespace zymc::md

namespace zymc::md {
namespace {

// Examples where the reference program's events are not taken as the truth, with the
// reason. Their HTML is still checked above.
const std::map<int, std::string>& range_exceptions() {
  static const std::string kHtmlIndent =
      "the reference program drops the indentation of an HTML block's first line; "
      "CommonMark keeps it in the block's text";
  static const std::map<int, std::string> m = {
      {150, kHtmlIndent},
      {183, kHtmlIndent},
      {184, kHtmlIndent},
      {191, kHtmlIndent},
      {354, "CommonMark 0.31 counts symbols such as the pound and euro signs as punctuation "
            "for emphasis; the reference program does not"},
      {625, "CommonMark 0.31 lets an HTML comment contain \"--\"; the reference program does not"},
      {626, "CommonMark 0.31 accepts \"<!-->\" and \"<!--->\" as HTML comments; the reference "
            "program does not"},
  };
  return m;
}

const std::string& oracle_path() {
  static const std::string path = zymc::testing::fixture_path("commonmark/oracle-events.json");
  return path;
}

std::vector<testing::FlatEvent> oracle_events_of(int number) {
  static const Json oracle = [] {
    auto parsed = json::parse(zymc::testing::read_file(oracle_path()));
    return parsed.value ? *parsed.value : Json::array();
  }();
  std::string listing;
  for (const Json& e : oracle) {
    if (e.at("example").get<int>() != number) continue;
    for (const Json& line : e.at("events")) listing += line.get<std::string>() + "\n";
  }
  return testing::parse_oracle_listing(listing);
}

// Runs `check` over every example not excepted and reports the ones that differ.
template <typename Filter>
std::string compare_with_oracle(Filter filter) {
  if (!std::filesystem::exists(oracle_path())) {
    return "the reference events are missing: " + oracle_path() +
           " is written by tests/fixtures/commonmark/regenerate-oracle-events (needs pulldown-cmark "
           "and Node.js, which scripts/install-deps installs)\n";
  }
  std::string failures;
  for (const Example& ex : examples()) {
    if (range_exceptions().count(ex.number)) continue;
    auto theirs = filter(testing::merge_texts(oracle_events_of(ex.number)));
    auto ours = filter(testing::merge_texts(testing::flatten(parse_events(ex.markdown))));
    if (ours != theirs) {
      failures += "example " + std::to_string(ex.number) + " (" + ex.section + ") " +
                  json::dump(Json(ex.markdown), false) + "\n--- expected\n" + testing::describe(theirs) +
                  "--- actual\n" + testing::describe(ours);
    }
  }
  return failures;
}

TEST(CommonMarkOracle, BlockEventsAndRangesMatch) {
  std::string failures = compare_with_oracle([](std::vector<testing::FlatEvent> v) { return testing::block_events(v); });
  EXPECT_TRUE(failures.empty()) << failures;
}

TEST(CommonMarkOracle, AllEventsAndRangesMatch) {
  std::string failures = compare_with_oracle([](std::vector<testing::FlatEvent> v) { return v; });
  EXPECT_TRUE(failures.empty()) << failures;
}

}  // namespace
}  // namespace zymc::md
