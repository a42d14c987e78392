/*
 * Checks how a flat list in line order becomes a forest through each node's "level", and how nodes
 * are sorted by id or by line. nest_by_level is driven by a table of outlines, with a separate
 * test for key order and equal ids. The two sorting functions are called directly and change the
 * given value in place.
 */
#include <gtest/gtest.h>

#include "tree/level_nesting.hpp"
#include "tree/namespace_level.hpp"
#include "tree_test_support.hpp"

namespace tree = zymc::tree;
using zymc::Json;
using zymc::tree_testing::list_of;
using zymc::tree_testing::outline;

namespace {

struct NestCase {
  const char* name;
  const char* nodes;  // JSON array of nodes in line order
  const char* expected;
};

class LevelNesting : public ::testing::TestWithParam<NestCase> {};

TEST_P(LevelNesting, NestsAndOrdersById) {
  const NestCase& c = GetParam();
  const std::vector<Json> input = list_of(c.nodes);
  const std::vector<Json> before = input;
  EXPECT_EQ(outline(tree::nest_by_level(input)), c.expected);
  EXPECT_EQ(input, before);
}

// A node goes under the nearest earlier node with a smaller level. In LevelJump b (3) and c (2)
// both land under a (1), because b is deeper than c. The first node sets the root level: in
// ShallowerThanFirstIsLeftOut c (1) lies above a (2), and d and e after it are left out too,
// although d has a's level. Ids compare case-sensitively, so "B" precedes "a", unlike labels in
// the hierarchy.
const NestCase kNestCases[] = {
    {"Empty", R"([])", ""},
    {"Single", R"([{"id":"a","level":1}])", "a"},
    {"OrderedByIdNotLine",
     R"([{"id":"m","level":1}, {"id":"k","level":2}, {"id":"z","level":3}, {"id":"c","level":2}, {"id":"b","level":1}])",
     "b m(c k(z))"},
    {"SameLevelSiblings", R"([{"id":"b","level":2}, {"id":"a","level":2}])", "a b"},
    {"LevelJump", R"([{"id":"a","level":1}, {"id":"b","level":3}, {"id":"c","level":2}])", "a(b c)"},
    {"MissingLevelCountsAsOne", R"([{"id":"a","level":1}, {"id":"b","level":2}, {"id":"c"}])", "a(b) c"},
    {"UnusableLevelsCountAsOne",
     R"([{"id":"a"}, {"id":"b","level":2}, {"id":"c","level":1.5}, {"id":"d","level":"3"},
         {"id":"e","level":18446744073709551615}])",
     "a(b) c d e"},
    {"ShallowerThanFirstIsLeftOut",
     R"([{"id":"a","level":2}, {"id":"b","level":3}, {"id":"c","level":1}, {"id":"d","level":2}, {"id":"e","level":3}])",
     "a(b)"},
    {"AllDeeperThanFirst",
     R"([{"id":"r","level":1}, {"id":"x","level":4}, {"id":"y","level":2}, {"id":"w","level":3}])", "r(x y(w))"},
    {"NegativeAndZeroLevels", R"([{"id":"a","level":-5}, {"id":"b","level":0}, {"id":"c","level":-5}])", "a(b) c"},
    {"MissingIdsFirstEqualIdsStable",
     R"([{"id":"b","level":1,"n":1}, {"level":1}, {"id":"B","level":1}, {"id":"a","level":1}, {"id":5,"level":1}])",
     "? ? B a b"},
};

INSTANTIATE_TEST_SUITE_P(Cases, LevelNesting, ::testing::ValuesIn(kNestCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The outline would show both x nodes alike, so the dump tells them apart by "line". It also pins
// the place of "children": kept where p had it as null, added last on the leaves.
TEST(LevelNesting, ChildrenKeyKeptInPlaceAndEqualIdsKeepLineOrder) {
  std::vector<Json> nested = tree::nest_by_level(list_of(R"([
    {"id":"p","children":null,"level":1,"file":"f"},
    {"id":"x","level":2,"line":3},
    {"id":"x","level":2,"line":4}
  ])"));
  ASSERT_EQ(nested.size(), 1u);
  EXPECT_EQ(zymc::json::dump(nested[0], false),
            R"({"id":"p","children":[{"id":"x","level":2,"line":3,"children":[]},)"
            R"({"id":"x","level":2,"line":4,"children":[]}],"level":1,"file":"f"})");
}

// The text under a is no list and is left as it is, hence "a!"; the leaves gain no "children" key
// either.
TEST(LevelNesting, SortChildrenByIdReachesEveryDepth) {
  Json node = zymc::tree_testing::json_of(R"({"id":"r","children":[
    {"id":"b","children":[{"id":"d"},{"id":"c","children":[{"id":"f"},{"id":"e"}]}]},
    {"id":"a","children":"not a list"}
  ]})");
  tree::sort_children_by_id(node);
  EXPECT_EQ(outline(node), "r(a! b(c(e! f!) d!))");
}

// The line of big exceeds the signed 64-bit range and sorts with the missing line of z, after -1
// and before 1, where the id decides. Wrapped to -1 it would tie with y and come first.
TEST(NamespaceLevel, SortNodesByLineThenId) {
  std::vector<Json> nodes = list_of(R"([
    {"id":"b","line":2}, {"id":"a","line":2}, {"id":"z"}, {"id":"y","line":-1},
    {"id":"big","line":18446744073709551615}, {"id":"c","line":1}
  ])");
  tree::sort_nodes_by_line(nodes);
  std::string ids;
  for (const Json& n : nodes) ids += n["id"].get<std::string>() + " ";
  EXPECT_EQ(ids, "y big z c a b ");
}

}  // namespace
