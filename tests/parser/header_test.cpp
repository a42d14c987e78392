/*
 * Checks how the text of a heading is split into id, label, kind and field type. Each call gets a
 * caller-owned sequence state, which advances only when neither the annotation nor the label
 * yields an id. The table covers headings with at most one annotation, and the later tests cover
 * several annotations and consecutive generated ids.
 */
#include "parser/header.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace zymc::parser {
namespace {

using Opt = std::optional<std::string>;

struct HeadingCase {
  const char* text;
  const char* id;
  const char* label;
  // Unset and empty differ: "[[u1]]" leaves the kind unset, while "[[u1:]]" sets it to an empty
  // string.
  Opt kind;
  Opt field_type;
  Opt array_kind;
  bool annotated;
  bool draws;  // generated an id from the sequence
};

TEST(ParseHeading, Table) {
  // Without an explicit id, "User Profile [[: Person]]" takes its id from the label, but "Config
  // [[: yaml]]" names a field type and draws a generated one. Only the first colon splits, so "a:
  // b: c" gives id "a" and kind "b: c". Brackets in inline code are no annotation. Runs of spaces
  // in a label collapse only when an annotation is present.
  const HeadingCase cases[] = {
      {"User [[u1]]", "u1", "User", {}, {}, {}, true, false},
      {"[[u1]] User", "u1", "User", {}, {}, {}, true, false},
      {"User [[u1: Person]]", "u1", "User", "Person", {}, {}, true, false},
      {"X [[u1:]]", "u1", "X", "", {}, {}, true, false},
      {"Members [[members: [User]]]", "members", "Members", {}, "object_array", "User", true, false},
      {"Description [[description: TEXT]]", "description", "Description", {}, "text", {}, true, false},
      {"Config [[: yaml]]", "object_ry4ljv", "Config", {}, "yaml", {}, true, true},
      {"User Profile [[: Person]]", "user_profile", "User Profile", "Person", {}, {}, true, false},
      {"[[: Person]]", "object_ry4ljv", "", "Person", {}, {}, true, true},
      {"[[]]", "object_ry4ljv", "", {}, {}, {}, true, true},
      {"[[   ]]", "object_ry4ljv", "", {}, {}, {}, true, true},
      {"Use `[[x]]` here", "use_x_here", "Use `[[x]]` here", {}, {}, {}, false, false},
      {"T [[a: b: c]]", "a", "T", "b: c", {}, {}, true, false},
      {"Cfg [[cfg: [Map]]]", "cfg", "Cfg", {}, "object_array", "Map", true, false},
      {"  Two   words [[t]] ", "t", "Two words", {}, {}, {}, true, false},
      {"  Two   words ", "two_words", "Two   words", {}, {}, {}, false, false},
      {"Run `x` now [[r]]", "r", "Run `x` now", {}, {}, {}, true, false},
      {"", "object_ry4ljv", "", {}, {}, {}, false, true},
      {"[[#ref]] Title", "#ref", "Title", {}, {}, {}, true, false},
      {"Tags [[tags: Array]]", "tags", "Tags", {}, "array", {}, true, false},
  };
  for (const HeadingCase& c : cases) {
    // Starting afresh for every row makes each row that draws get the same first id, whatever the
    // order of the rows.
    std::uint64_t state = 666;
    HeadingInfo info = parse_heading(c.text, state);
    SCOPED_TRACE(c.text);
    EXPECT_EQ(info.id, c.id);
    EXPECT_EQ(info.label, c.label);
    EXPECT_EQ(info.kind, c.kind);
    EXPECT_EQ(info.field_type, c.field_type);
    EXPECT_EQ(info.array_kind, c.array_kind);
    EXPECT_EQ(info.annotated, c.annotated);
    // A changed state is the sign that an id was drawn.
    EXPECT_EQ(state != 666, c.draws);
    EXPECT_FALSE(info.definitions.has_value());
  }
}

TEST(ParseHeading, SeveralAnnotationsListDefinitions) {
  std::uint64_t state = 666;
  // The first annotation alone decides id and kind, so the "T" of the second is not taken over.
  // Both are removed from the label and listed as written.
  HeadingInfo info = parse_heading("A [[a]] B [[b: T]]", state);
  EXPECT_EQ(info.id, "a");
  EXPECT_FALSE(info.kind.has_value());
  EXPECT_EQ(info.label, "A B");
  ASSERT_TRUE(info.definitions.has_value());
  EXPECT_EQ(*info.definitions, (std::vector<std::string>{"[[a]]", "[[b: T]]"}));
}

TEST(ParseHeading, GeneratedIdsFollowTheSequence) {
  // One state is shared by the three calls, so their order matters: the first id equals the one in
  // the table, and the others follow it. "!!!" draws because it holds nothing an id can be made
  // from.
  std::uint64_t state = 666;
  EXPECT_EQ(parse_heading("[[]]", state).id, "object_ry4ljv");
  EXPECT_EQ(parse_heading("!!!", state).id, "object_o2l493");
  EXPECT_EQ(parse_heading("[[: json]]", state).id, "object_h2c7zp");
}

}  // namespace
}  // namespace zymc::parser
