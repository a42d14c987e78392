// The ".zymcignore" rules: reading lines, matching paths, and the glob matcher.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"
#include "workspace/ignore.hpp"

namespace zymc::workspace {
namespace {

namespace fs = std::filesystem;

// Builds the path by joining rel to a made-up root "/r", so rel must be relative: an absolute
// right side would replace the root. The test does not create "/r", so each case says itself
// whether the path is a directory.
bool ignored(const std::string& file, const std::string& rel, bool is_dir) {
  IgnoreRules rules = parse_ignore_rules(file);
  return is_ignored(fs::path("/r") / rel, "/r", rules, is_dir);
}

TEST(IgnoreRules, PathDecisions) {
  struct Case {
    // The whole text of an ignore file, so one case can hold several lines whose order matters.
    // C++ escapes are undone first: "a\\\\b\n" is the rule a\\b, which matches the name a\b.
    const char* file;
    const char* rel;
    // The kind of the path itself, not of its parents: "build/" takes "build" when this is true
    // and leaves it when false, while "a/build/x.zym.md" is ignored as a plain file because a
    // folder above it matches.
    bool is_dir;
    bool expected;
  };
  // In the last two rows the byte-order mark is a literal of its own because a hex escape takes in
  // every hex digit that follows: joined up, the "a" of "a.zym.md" would become part of "\xBF".
  const std::vector<Case> cases = {
      // Directory rules reach everything below, at any depth, but not a file of that name.
      {"build/\n", "build", true, true},
      {"build/\n", "a/build/x.zym.md", false, true},
      {"build/\n", "build", false, false},
      // A leading "/" anchors at the root.
      {"/build\n", "build", false, true},
      {"/build\n", "build", true, true},
      {"/build\n", "docs/build", false, false},
      {"/build\n", "buildx", false, false},
      // A "/" inside the pattern anchors it as well; "*" stays inside one segment.
      {"docs/*.zym.md\n", "docs/a.zym.md", false, true},
      {"docs/*.zym.md\n", "docs/sub/a.zym.md", false, false},
      {"docs/*.zym.md\n", "x/docs/a.zym.md", false, false},
      // The last matching line decides.
      {"*.zym.md\n!keep.zym.md\n", "a/keep.zym.md", false, false},
      {"*.zym.md\n!keep.zym.md\n", "a/other.zym.md", false, true},
      {"!keep.zym.md\n*.zym.md\n", "keep.zym.md", false, true},
      // Nothing below an ignored directory comes back.
      {"old/\n!old/keep.zym.md\n", "old/keep.zym.md", false, true},
      // "**" forms.
      {"**/tmp\n", "tmp", false, true},
      {"**/tmp\n", "a/tmp", false, true},
      {"**/tmp\n", "a/b/tmp", true, true},
      {"a/**\n", "a/x/y", false, true},
      {"a/**\n", "a", true, false},
      {"a/**/b\n", "a/b", false, true},
      {"a/**/b\n", "a/x/b", false, true},
      {"a/**/b\n", "a/x/y/b", false, true},
      {"a/**/b\n", "a/x/y/c", false, false},
      // "?" and "*" never match "/" in a path rule.
      {"x/a?c\n", "x/a/c", false, false},
      {"x/a?c\n", "x/abc", false, true},
      // Bracket expressions on base names.
      {"[!a-c]*\n", "dog.zym.md", false, true},
      {"[!a-c]*\n", "bat.zym.md", false, false},
      {"[[:digit:]]*\n", "7up.zym.md", false, true},
      {"[[:digit:]]*\n", "up7.zym.md", false, false},
      {"[]x]\n", "]", false, true},
      {"[]x]\n", "x", false, true},
      {"[a-]\n", "-", false, true},
      {"[a-]\n", "a", false, true},
      {"[a-]\n", "b", false, false},
      // Malformed expressions never match.
      {"[abc\n", "a", false, false},
      {"[[:word:]]\n", "a", false, false},
      {"[[::]]\n", ":", false, false},
      {"[::]\n", ":", false, true},
      // "[[:alpha]" has no closing ":]": the "[" is an ordinary member.
      {"[[:alpha]\n", "[", false, true},
      {"[[:alpha]\n", "a", false, true},
      {"[[:alpha]\n", "b", false, false},
      // Case-sensitive, byte-wise; "\" is part of names, not a separator.
      {"*.MD\n", "a.md", false, false},
      {"a\\\\b\n", "a\\b", false, true},
      // Escapes, comments and blanks.
      {"# note\n", "# note", false, false},
      {"\\#tag.zym.md\n", "#tag.zym.md", false, true},
      {" #x\n", " #x", false, true},
      {"foo   \n", "foo", false, true},
      {"foo\\ \n", "foo ", false, true},
      {"foo\\ \n", "foo", false, false},
      {"foo\t\n", "foo", false, false},
      {"foo\t\n", "foo\t", false, true},
      // Byte-order mark and CRLF line ends.
      {"\xEF\xBB\xBF" "a.zym.md\r\nb.zym.md\r\n", "a.zym.md", false, true},
      {"\xEF\xBB\xBF" "a.zym.md\r\nb.zym.md\r\n", "b.zym.md", false, true},
  };
  for (const Case& c : cases) {
    // The rules and the path go into the message because the row is otherwise unknown, and a
    // failing row does not stop the ones after it.
    EXPECT_EQ(ignored(c.file, c.rel, c.is_dir), c.expected) << "rules " << c.file << " path " << c.rel;
  }
}

TEST(IgnoreRules, LinesThatGiveNoRule) {
  // With the "!" and the closing "/" taken off, or the blanks dropped, no pattern is left; an
  // empty one must not turn into a rule.
  for (const char* line : {"!", "/", "!/", "   ", "", "#x"}) {
    EXPECT_TRUE(parse_ignore_rules(std::string(line) + "\n").empty()) << line;
  }
  // One line with every marker: "!" and the closing "/" become flags and leave the pattern, while
  // the leading "/" stays in it.
  auto rules = parse_ignore_rules("!/docs/a*.md/\n");
  // Stops the test here on a wrong count, since the lines below index the first rule.
  ASSERT_EQ(rules.size(), 1u);
  EXPECT_EQ(rules[0].pattern, "/docs/a*.md");
  EXPECT_TRUE(rules[0].negated);
  EXPECT_TRUE(rules[0].dir_only);
  // A pattern with a "/" in it is held against the path from the root, not against the last name
  // alone.
  EXPECT_FALSE(rules[0].basename_only);
  // Counts the characters before the first wildcard, the leading "/" included: "/docs/a" is 7.
  EXPECT_EQ(rules[0].literal_prefix_len, 7u);
  // "a//" keeps one "/".
  EXPECT_EQ(parse_ignore_rules("a//\n").at(0).pattern, "a/");
}

TEST(IgnoreRules, RootAndOutsidePathsAreNeverIgnored) {
  // "*" matches every base name, so a path that is spared below owes it to its place or to the
  // absent rules, not to the pattern.
  IgnoreRules rules = parse_ignore_rules("*\n");
  EXPECT_FALSE(is_ignored("/r", "/r", rules, true));
  EXPECT_FALSE(is_ignored("/elsewhere/a", "/r", rules, false));
  EXPECT_TRUE(is_ignored("/r/a", "/r", rules, false));
  // No rules at all, the value a failed load_ignore_rules gives, ignores nothing.
  EXPECT_FALSE(is_ignored("/r/a", "/r", std::nullopt, false));
}

TEST(IgnoreRules, FileThatIsNotUtf8GivesNoRules) {
  testing::TempDir temp;
  const fs::path dir = temp.path("sub");
  // The first line alone would be a good rule; the byte 0xFF, which UTF-8 has no use for, makes
  // the load give up the whole file rather than keep the lines before it.
  temp.write("sub/.zymcignore", "*\n\xff\n");
  EXPECT_FALSE(load_ignore_rules(dir).has_value());
  // The same file with plain text loads, which ties the refusal above to the bytes and not to the
  // place.
  temp.write("sub/.zymcignore", "*.tmp\n");
  ASSERT_TRUE(load_ignore_rules(dir).has_value());
  EXPECT_EQ(load_ignore_rules(dir)->size(), 1u);
  // With the folder gone there is no file to read, and the answer is the same empty optional as
  // for bad bytes.
  fs::remove_all(dir);
  EXPECT_FALSE(load_ignore_rules(dir).has_value());
}

TEST(GlobMatch, StarsAndAborts) {
  struct Case {
    const char* pattern;
    const char* text;
    // Decides whether "*" stops at "/": against "a/b" it matches when this is false and fails when
    // true.
    bool path_mode;
    GlobResult expected;
  };
  const std::vector<Case> cases = {
      {"*", "a/b", false, GlobResult::Match},
      {"*", "a/b", true, GlobResult::NoMatch},
      {"a*", "a", false, GlobResult::Match},
      {"*.md", "x.md", true, GlobResult::Match},
      {"*/b", "a/b", true, GlobResult::Match},
      {"*/b", "a/c", true, GlobResult::NoMatch},
      {"**", "a/b/c", true, GlobResult::Match},
      {"a**b", "a/b", true, GlobResult::AbortToStarStar},
      {"ab", "a", false, GlobResult::AbortAll},
      {"a\\", "a\\", false, GlobResult::NoMatch},
      {"*x*y*z", "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx", false, GlobResult::AbortAll},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(glob_match(c.pattern, c.text, c.path_mode), c.expected) << c.pattern << " / " << c.text;
  }
}

// By the glob rules alone the long pattern would match: it needs 5000 of the 6000 letters and the
// stars can take the rest. The test still expects something other than Match, so a caller must
// accept that a pattern with this many stars is given up.
TEST(GlobMatch, ManyStarsDoNotExhaustTheStack) {
  std::string pattern;
  for (int i = 0; i < 5000; ++i) pattern += "a*";
  std::string text(6000, 'a');
  EXPECT_NE(glob_match(pattern, text, false), GlobResult::Match);
  // The same text with three stars matches, so the number of stars makes the difference and not
  // the length of the text.
  EXPECT_EQ(glob_match("a*a*a*", text, false), GlobResult::Match);
}

}  // namespace
}  // namespace zymc::workspace
