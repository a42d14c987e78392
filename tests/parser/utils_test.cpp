/*
 * Checks the text helpers the parser builds on: generated ids and slugs, line splitting and
 * cutting, and pattern matches for annotations, fields and inline markup. Ids come from a state
 * the caller owns, and slugify draws from it only when a title leaves nothing to use, so the slug
 * tests reset it to 666 for each title. The line tests build a LineTable over a text and ask it
 * about lines, which count from 1, while offsets count from 0.
 */
#include "parser/utils.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zymc::parser {
namespace {

// Each call advances the state through the reference, so the three ids hold only when drawn in
// this order.
TEST(GeneratedIds, SeedGivesKnownSequence) {
  std::uint64_t state = 666;
  EXPECT_EQ(random_object_id(state), "object_ry4ljv");
  EXPECT_EQ(random_object_id(state), "object_o2l493");
  EXPECT_EQ(random_object_id(state), "object_h2c7zp");
  EXPECT_LT(state, 1ULL << 32);
}

TEST(GeneratedIds, LargeSeedUsesLow32Bits) {
  std::uint64_t a = 666;
  // Adds 7 above bit 31 and leaves the low half at 666, so both states must draw the same id.
  std::uint64_t b = 666 + (7ULL << 32);
  EXPECT_EQ(random_object_id(a), random_object_id(b));
}

// Punctuation goes before runs of blanks and hyphens shrink to one underscore: "a -, b" becomes "a
// - b", then "a_b", where the other order would leave two underscores. Underscores typed in the
// title are not merged, so "a _ b" gives three. Lowering depends on context: the last capital
// sigma takes its final form, the first does not.
TEST(Slugify, Titles) {
  struct Case {
    const char* title;
    const char* slug;
  };
  const Case cases[] = {
      {"User Profile", "user_profile"},
      {"Hello, World! \u2014 Test", "hello_world_test"},
      {"--Intro--", "intro"},
      {"__init__", "init"},
      {"a _ b", "a___b"},
      {"Q&A + Notes", "qa_notes"},
      {"1.2.3 Release", "123_release"},
      {"Run `x` [now]", "run_x_now"},
      {"D\u00e9j\u00e0-vu", "d\u00e9j\u00e0_vu"},
      {"\u03a3\u0391\u03a3", "\u03c3\u03b1\u03c2"},
      {"a -, b", "a_b"},
  };
  for (const Case& c : cases) {
    std::uint64_t state = 666;
    EXPECT_EQ(slugify(c.title, state), c.slug) << c.title;
    EXPECT_EQ(state, 666u) << "a non-empty slug draws nothing: " << c.title;
  }
}

// These titles strip down to nothing, so the result is the first id drawn from 666.
TEST(Slugify, EmptySlugDrawsAnId) {
  for (const char* title : {"!!!", "---", "___", ""}) {
    std::uint64_t state = 666;
    EXPECT_EQ(slugify(title, state), "object_ry4ljv") << title;
  }
}

// "\n", "\r\n" and a lone "\r" each end a line, as they do for the Markdown reader.
TEST(Lines, SplitAndLineStarts) {
  struct Case {
    std::string_view text;
    std::vector<std::string_view> lines;
    // Has one entry more than lines when the text is empty or ends with a line ending: "a\n" has
    // one line but starts at 0 and 2.
    std::vector<std::size_t> starts;
  };
  const std::vector<Case> cases = {
      {"", {}, {0}},
      {"a\r\nb", {"a", "b"}, {0, 3}},
      {"a\n", {"a"}, {0, 2}},
      {"a\rb\n\nc", {"a", "b", "", "c"}, {0, 2, 4, 5}},
      {"0\r# h", {"0", "# h"}, {0, 2}},
      {"a\r\r\nb\r", {"a", "", "b"}, {0, 2, 4, 6}},
      {"\r\n\r", {"", ""}, {0, 2, 3}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(split_lines(c.text), c.lines) << testing::PrintToString(std::string(c.text));
    const text::LineTable table(c.text);
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < table.start_count(); ++i) starts.push_back(table.start(i));
    EXPECT_EQ(starts, c.starts) << testing::PrintToString(std::string(c.text));
    EXPECT_EQ(table.size(), c.lines.size()) << testing::PrintToString(std::string(c.text));
  }
  EXPECT_EQ(first_line("ab\rc\nd"), "ab");
  EXPECT_EQ(line_end_size("a\r\n", 1), 2u);
  EXPECT_EQ(line_end_size("a\r", 1), 1u);
  EXPECT_EQ(line_end_size("a\r", 0), 0u);
}

TEST(Lines, OffsetToLine) {
  const text::LineTable lines("a\r\nb\n");
  struct Case {
    std::size_t offset;
    std::uint32_t line;
  };
  for (Case c : {Case{0, 1}, Case{2, 1}, Case{3, 2}, Case{4, 2}, Case{5, 3}, Case{99, 3}})
    EXPECT_EQ(lines.line_of(c.offset), c.line) << c.offset;
  EXPECT_EQ(text::LineTable("").line_of(0), 1u);
}

TEST(Lines, TextBeforeLine) {
  auto lines = text::LineTable("<!-- note -->\nIntro\n# H\n");
  TextBeforeLine r = text_before_line(lines, 3);
  EXPECT_TRUE(r.has_text);
  EXPECT_EQ(r.first_line, 1u);

  auto only_comment = text::LineTable("<!-- c\n spans -->\n\n# H");
  EXPECT_FALSE(text_before_line(only_comment, 4).has_text);
  EXPECT_FALSE(text_before_line(text::LineTable("# H"), 1).has_text);

  auto blank_first = text::LineTable("\n  \nText\n# H");
  r = text_before_line(blank_first, 4);
  EXPECT_TRUE(r.has_text);
  EXPECT_EQ(r.first_line, 3u);
  // A line number past the end looks at every line.
  EXPECT_TRUE(text_before_line(blank_first, 99).has_text);
  // A form feed or vertical tab alone is text, not a blank line.
  r = text_before_line(text::LineTable("\f\n# H"), 2);
  EXPECT_TRUE(r.has_text);
  EXPECT_EQ(r.first_line, 1u);
}

TEST(Lines, TextBetweenLines) {
  auto lines = text::LineTable("\n## Intro\n\npara\n\n\n## Next\nlast\r");
  EXPECT_EQ(text_between_lines(lines, 2, 7), "## Intro\n\npara");
  EXPECT_EQ(text_between_lines(lines, 1, 7), "## Intro\n\npara");
  EXPECT_EQ(text_between_lines(lines, 0, 7), "");
  EXPECT_EQ(text_between_lines(lines, 4, 4), "");
  EXPECT_EQ(text_between_lines(lines, 7, 100), "## Next\nlast");
  EXPECT_EQ(text_between_lines(lines, 5, 7), "");
  // Blanks ending the last line go; those of earlier lines (hard breaks) stay.
  auto trailing = text::LineTable("## \npara  \nmore  \n");
  EXPECT_EQ(text_between_lines(trailing, 1, 4), "## \npara  \nmore");
  // Any line ending; blank lines (carriage returns alone count as blank) at both ends go.
  auto endings = text::LineTable("\r\n \r\na\r\n\r\nb\rc\n  \n\r\n");
  // Lines are joined with "\n" whatever ended them in the source.
  EXPECT_EQ(text_between_lines(endings, 1, 100), "a\n\nb\nc");
  EXPECT_EQ(text_between_lines(endings, 4, 7), "b\nc");
  // White space other than blanks and tabs is text: a line of it stays, and so does the
  // form feed or vertical tab ending the last line (without it, '#\v' would be a heading).
  auto other_space = text::LineTable("\f\n#\n#\v \n");
  EXPECT_EQ(text_between_lines(other_space, 1, 100), "\f\n#\n#\v");
  EXPECT_EQ(text_between_lines(endings, 1, 3), "");
  EXPECT_EQ(text_between_lines(text::LineTable("one"), 1, 2), "one");
}

// An inner "[" runs to the next "]". In "[[x [y]] z]]" the piece "[y]" uses up one bracket and the
// single one left cannot close the annotation, so nothing matches. In "[[a [b [c]]]" the piece is
// "[b [c]" and the last two brackets close.
TEST(Patterns, Annotations) {
  struct Case {
    const char* text;
    std::vector<std::string> insides;
  };
  const Case cases[] = {
      {"User [[u1: Person]]", {"u1: Person"}},
      {"Members [[members: [User]]]", {"members: [User]"}},
      {"[[a]] B [[b: T]]", {"a", "b: T"}},
      {"[[#a]][[#b]]", {"#a", "#b"}},
      {"[[]] and [[   ]]", {"", "   "}},
      {"no [single] brackets", {}},
      {"[[open only", {}},
      {"[[x [y]] z]]", {}},
      {"[[[[[[", {}},
      {"[[a [b [c]]]", {"a [b [c]"}},
  };
  for (const Case& c : cases) {
    std::string_view text = c.text;
    std::vector<std::string> got;
    for (const PatternMatch& m : find_annotations(text))
      got.emplace_back(text.substr(m.group_start, m.group_end - m.group_start));
    EXPECT_EQ(got, c.insides) << c.text;
  }
}

// A key is one ASCII word that may start with one underscore, but not with two or with a digit.
// Blanks ending the value are kept here.
TEST(Patterns, FieldLine) {
  struct Case {
    const char* text;
    bool matches;
    const char* key;
    const char* value;
  };
  const Case cases[] = {
      {"name: Zur", true, "name", "Zur"},
      {"name :   spaced  ", true, "name", "spaced  "},
      {"_x1: v", true, "_x1", "v"},
      {"key:", true, "key", ""},
      {"1key: v", false, "", ""},
      {"Not A Key: x", false, "", ""},
      {"key: a\nb", false, "", ""},
      {"__id: x", false, "", ""},
      {"__kind: __Workspace", false, "", ""},
      {"k\u00e9y: v", false, "", ""},
  };
  for (const Case& c : cases) {
    auto m = match_field_line(c.text);
    ASSERT_EQ(m.has_value(), c.matches) << c.text;
    if (!m) continue;
    EXPECT_EQ(m->key, c.key);
    EXPECT_EQ(m->value, c.value);
  }
}

TEST(Patterns, FieldPrefixAndAnchor) {
  EXPECT_TRUE(matches_field_prefix("- key: v"));
  EXPECT_TRUE(matches_field_prefix("  -  key :"));
  EXPECT_TRUE(matches_field_prefix("key:"));
  EXPECT_FALSE(matches_field_prefix("- Two words: v"));
  EXPECT_FALSE(matches_field_prefix("- 9lives: v"));

  // An anchor needs something between the double brackets, and a leading "#" makes it a reference
  // instead.
  EXPECT_TRUE(contains_anchor("### X [[x]]"));
  EXPECT_TRUE(contains_anchor("[[ x: T]]"));
  EXPECT_FALSE(contains_anchor("### See [[#other]]"));
  EXPECT_FALSE(contains_anchor("[[]]"));
  EXPECT_FALSE(contains_anchor("[[x] ]"));
  EXPECT_FALSE(contains_anchor("plain"));
  // Single brackets inside, as a heading reads its annotation.
  EXPECT_TRUE(contains_anchor("### Note [[[x]]]"));
  EXPECT_TRUE(contains_anchor("### [[[]: text]]"));
  EXPECT_TRUE(contains_anchor("[[a [b] c]]"));
  EXPECT_FALSE(contains_anchor("[[#a [b] c]]"));
}

TEST(Patterns, InlineMarkup) {
  EXPECT_EQ(remove_code_spans("a `b` c ``d``"), "a  c ``");  // the inner pair is a span
  // The span gives way to as many blanks, seven here, so offsets behind it stay valid.
  EXPECT_EQ(blank_code_spans("x `[[a]]` y"), "x         y");
  EXPECT_EQ(strip_emphasis_marks("**key**: v"), "key: v");
  EXPECT_EQ(strip_emphasis_marks("*k*ey: ~~v~~"), "key: v");
  EXPECT_EQ(remove_html_comments("a<!-- x\ny -->b<!--c-->"), "ab");
  EXPECT_EQ(remove_html_comments("a<!-- open"), "a<!-- open");
}

}  // namespace
}  // namespace zymc::parser
