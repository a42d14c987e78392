/*
 * Checks how references written as "[[#...]]" are found in a line of text, sorted into kinds and
 * given their columns. Tables of lines run through check_cases, which compares the records found
 * with the expected ones in order. The last test parses a whole document instead, because there
 * the line of a reference depends on where its text field stands.
 */
#include "parser/references.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/json.hpp"
#include "parser/parser.hpp"

namespace zymc::parser {
namespace {

// Columns count from 0 and end_col is one past the closing brackets: the nine characters of
// "[[#user]]" in "See [[#user]] now" span 4 to 13.
struct Expected {
  std::string target;
  std::string type;
  std::string raw;
  std::uint32_t start_col;
  std::uint32_t end_col;
};

struct RefCase {
  std::string line;
  std::vector<Expected> refs;
};

void check_cases(const std::vector<RefCase>& cases) {
  for (const RefCase& c : cases) {
    SCOPED_TRACE("line: [" + c.line + "]");
    std::vector<ReferenceRecord> got = extract_references(c.line, 7);
    // A wrong count leaves this helper at once, which keeps the index into c.refs in range; the
    // remaining lines of the table then go unchecked.
    ASSERT_EQ(got.size(), c.refs.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].target, c.refs[i].target);
      EXPECT_EQ(got[i].type, c.refs[i].type);
      EXPECT_EQ(got[i].raw, c.refs[i].raw);
      EXPECT_EQ(got[i].line, 7u);
      EXPECT_EQ(got[i].start_col, c.refs[i].start_col);
      EXPECT_EQ(got[i].end_col, c.refs[i].end_col);
    }
  }
}

TEST(References, TargetsKindsAndRawText) {
  // A slash outranks a colon, so "#a/b:c" is crossfile. Blanks inside the brackets are cut from
  // the target but stay in the raw text. In "[[#list: [x]]]" the third closing bracket belongs to
  // the reference, which ends at 14 and not 13.
  check_cases({
      {"See [[#user]] now", {{"#user", "hash_local", "[[#user]]", 4, 13}}},
      {"db: [[#storage:users]]", {{"#storage:users", "namespace", "[[#storage:users]]", 4, 22}}},
      {"[[#ws:ns:id]]", {{"#ws:ns:id", "namespace", "[[#ws:ns:id]]", 0, 13}}},
      {"[[#ws::id]]", {{"#ws::id", "namespace", "[[#ws::id]]", 0, 11}}},
      {"[[#team.members.m1]]", {{"#team.members.m1", "namespace", "[[#team.members.m1]]", 0, 20}}},
      {"[[#docs/other]]", {{"#docs/other", "crossfile", "[[#docs/other]]", 0, 15}}},
      {"[[#file#id]]", {{"#file#id", "crossfile", "[[#file#id]]", 0, 12}}},
      {"[[#a/b:c]]", {{"#a/b:c", "crossfile", "[[#a/b:c]]", 0, 10}}},
      {"[[#]]", {{"#", "hash_local", "[[#]]", 0, 5}}},
      {"[[ #a ]]", {{"#a", "hash_local", "[[ #a ]]", 0, 8}}},
      {"[[#a]][[#b]]",
       {{"#a", "hash_local", "[[#a]]", 0, 6}, {"#b", "hash_local", "[[#b]]", 6, 12}}},
      {"[[#list: [x]]]", {{"#list: [x]", "namespace", "[[#list: [x]]]", 0, 14}}},
  });
}

TEST(References, NonReferencesAreLeftOut) {
  check_cases({
      {"[[a]]", {}},
      {"[[]]", {}},
      {"[[   ]]", {}},
      {"[[u: Person]] and [[#u]]", {{"#u", "hash_local", "[[#u]]", 18, 24}}},
      {"no brackets here", {}},
      {"", {}},
      {"[[#open", {}},
      {"[#single]", {}},
  });
}

TEST(References, CodeSpansAndFenceMarkers) {
  // A single-backtick span hides its references, but doubled backticks do not. Three backticks
  // drop the references after them and keep those before. A backtick inside a reference is part of
  // its target, yet the "[[#b]]" behind it is left out.
  check_cases({
      {"`[[#a]]`", {}},
      {"x `code` [[#a]]", {{"#a", "hash_local", "[[#a]]", 9, 15}}},
      {"``[[#a]]``", {{"#a", "hash_local", "[[#a]]", 2, 8}}},
      {"```[[#a]]", {}},
      {"[[#a]] ```", {{"#a", "hash_local", "[[#a]]", 0, 6}}},
      {"[[#a]] ``` [[#b]]", {{"#a", "hash_local", "[[#a]]", 0, 6}}},
      {"`x` [[#a]] `[[#b]]` [[#c]]",
       {{"#a", "hash_local", "[[#a]]", 4, 10}, {"#c", "hash_local", "[[#c]]", 20, 26}}},
      {"[[#a`]] [[#b]]", {{"#a`", "hash_local", "[[#a`]]", 0, 7}}},
  });
}

// Columns are UTF-16 code units, not bytes: a two-byte letter counts one, a character
// outside the basic plane counts two.
TEST(References, ColumnsCountUtf16Units) {
  // The no-break space (bytes C2 A0) counts one unit and is trimmed from the target like a blank,
  // so that raw text of 8 units runs from column 1 to 9.
  check_cases({
      {"é [[#a]]", {{"#a", "hash_local", "[[#a]]", 2, 8}}},
      {"\xF0\x9F\x98\x80 [[#a]]", {{"#a", "hash_local", "[[#a]]", 3, 9}}},
      {"日本 [[#日本]] x [[#b]]",
       {{"#日本", "hash_local", "[[#日本]]", 3, 10}, {"#b", "hash_local", "[[#b]]", 13, 19}}},
      {"[[#\xF0\x9F\x98\x80]]z[[#c]]",
       {{"#\xF0\x9F\x98\x80", "hash_local", "[[#\xF0\x9F\x98\x80]]", 0, 7},
        {"#c", "hash_local", "[[#c]]", 8, 14}}},
      {"\xC2\xA0[[\xC2\xA0#a\xC2\xA0]]", {{"#a", "hash_local", "[[\xC2\xA0#a\xC2\xA0]]", 1, 9}}},
  });
}

TEST(References, SerialisedKeysInOrder) {
  ReferenceRecord r{"#a.b", "namespace", "[[#a.b]]", 3, 4, 12};
  EXPECT_EQ(json::dump(serialize_reference(r), false),
            R"({"target":"#a.b","type":"namespace","line":3,"start_col":4,"end_col":12,)"
            R"("raw":"[[#a.b]]"})");
}

TEST(References, KindOfTarget) {
  EXPECT_EQ(reference_kind("#a"), "hash_local");
  EXPECT_EQ(reference_kind("#"), "hash_local");
  // The leading "#" does not count towards the kind; a second one makes the target crossfile.
  EXPECT_EQ(reference_kind("##"), "crossfile");
  EXPECT_EQ(reference_kind("#a.b"), "namespace");
  EXPECT_EQ(reference_kind("#a:b/c"), "crossfile");
}

TEST(References, ManyReferencesOnOneLongLine) {
  // Counted in bytes each repetition would be 10, so a mistake grows along the line. The last
  // start must be 19999 * 9 + 2 = 179993.
  std::string line;
  const int n = 20000;
  for (int i = 0; i < n; ++i) line += "é [[#r]] ";
  std::vector<ReferenceRecord> got = extract_references(line, 1);
  ASSERT_EQ(got.size(), static_cast<std::size_t>(n));
  // Each repetition is 9 UTF-16 units ("é" is one unit).
  EXPECT_EQ(got.back().start_col, static_cast<std::uint32_t>((n - 1) * 9 + 2));
  EXPECT_EQ(got.back().end_col, static_cast<std::uint32_t>((n - 1) * 9 + 8));
}

// The references of text fields are found at their own lines, also when two fields hold
// the same line of text.
TEST(References, TextFieldsEachAtTheirOwnLine) {
  ParseOptions options;
  options.format = OutputFormat::Full;
  const Json doc = parse_document(
      "# O [[o]]\n\n## A [[a: text]]\n\nsee [[#x]]\n\n## B [[b: text]]\n\nsee [[#x]]\n\n"
      "## C [[c: text]]\n\nthen [[#y]]\n",
      options);
  ASSERT_FALSE(doc.empty());
  std::vector<std::pair<std::string, std::int64_t>> got;
  for (const Json& r : doc[0].at("__references"))
    got.emplace_back(r.at("raw").get<std::string>(), r.at("line").get<std::int64_t>());
  const std::vector<std::pair<std::string, std::int64_t>> expected = {
      {"[[#x]]", 5}, {"[[#x]]", 9}, {"[[#y]]", 13}};
  EXPECT_EQ(got, expected);
}

}  // namespace
}  // namespace zymc::parser
