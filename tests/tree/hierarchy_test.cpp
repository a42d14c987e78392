/*
 * Turns lists of JSON nodes into forests with build_hierarchy and compares the result with the
 * one-line text that outline makes of it. The first table covers which node ends up under which
 * parent, the second how siblings are ordered. Single tests then cover what the outline can't
 * show: key order, very deep chains, and sort_nodes_children_first called directly.
 */
#include <gtest/gtest.h>

#include "tree/hierarchy.hpp"
#include "tree_test_support.hpp"

namespace tree = zymc::tree;
using zymc::Json;
using zymc::tree_testing::json_of;
using zymc::tree_testing::list_of;
using zymc::tree_testing::outline;

namespace {

// An expected outline without "!" also requires a "children" array on every node, leaves included.
struct HierarchyCase {
  const char* name;
  const char* nodes;     // JSON array of input nodes
  const char* expected;  // outline of the forest
};

class HierarchyShape : public ::testing::TestWithParam<HierarchyCase> {};

TEST_P(HierarchyShape, BuildsForest) {
  const HierarchyCase& c = GetParam();
  const std::vector<Json> input = list_of(c.nodes);
  const std::vector<Json> before = input;
  EXPECT_EQ(outline(tree::build_hierarchy(input)), c.expected);
  EXPECT_EQ(input, before);  // the input is left alone
}

// In BlankBeforeMarksKeepsWrapper the parent text starts with a blank, so its marks stay and b
// lands under the node whose id is literally "[[#a]]", not under a. In
// DuplicateIdOneLinkedIsNoRoot the first x names no parent, yet it is no root because another x
// hangs under p. RepeatedIdLoopBelowRoot stops at b, since a is already on the path from r. In
// CycleWithDescendantsPromoted c comes first in the input but only hangs under the loop of a and
// b, so a becomes the root.
const HierarchyCase kHierarchyCases[] = {
    {"Empty", R"([])", ""},
    {"NoUsableIds", R"([1, "x", {"label": "a"}, {"id": 3}, null])", ""},
    {"WrappedParent", R"([{"id":"a"}, {"id":"b","parent":"[[#a]]"}])", "a(b)"},
    {"PlainParent", R"([{"id":"b","parent":"a"}, {"id":"a"}])", "a(b)"},
    {"BlanksInsideMarksTrimmed", R"([{"id":"a"}, {"id":"b","parent":"[[# a ]]"}])", "a(b)"},
    {"BlankBeforeMarksKeepsWrapper",
     R"([{"id":"a"}, {"id":"[[#a]]","label":"z"}, {"id":"b","parent":" [[#a]]","label":"y"}])", "[[#a]](b) a"},
    {"EmptyMarksNoParent", R"([{"id":"a"}, {"id":"b","parent":"[[#]]"}])", "a b"},
    {"BlankParentNoParent", R"([{"id":"a"}, {"id":"b","parent":" \t "}])", "a b"},
    {"NullParentFallsBackToNamespace", R"([{"id":"n"}, {"id":"b","parent":null,"namespace":"n"}])", "n(b)"},
    {"NumberParentFallsBackToNamespace", R"([{"id":"n"}, {"id":"b","parent":7,"namespace":"[[#n]]"}])", "n(b)"},
    {"EmptyParentDoesNotFallBack", R"([{"id":"n"}, {"id":"b","parent":"","namespace":"n"}])", "n b"},
    {"WorkspaceTakesNoChildren", R"([{"id":"w","kind":"__Workspace"}, {"id":"b","parent":"w"}])", "w b"},
    {"WorkspaceTestSeesEveryNodeWithTheId",
     R"([{"id":"w","kind":"__Workspace"}, {"id":"w","kind":"Task"}, {"id":"b","parent":"w"}])", "w b"},
    {"UnknownParentLeavesRoot", R"([{"id":"a"}, {"id":"b","parent":"zzz"}])", "a b"},
    {"IdsAreNotTrimmed", R"([{"id":" a"}, {"id":"b","parent":"a"}])", " a b"},
    {"DuplicateIdUnderEachNamingParent",
     R"([{"id":"p"}, {"id":"q"}, {"id":"x","parent":"p"}, {"id":"x","parent":"q"}])", "p(x) q(x)"},
    {"DuplicateIdOneLinkedIsNoRoot", R"([{"id":"x"}, {"id":"p"}, {"id":"x","parent":"p"}])", "p(x)"},
    {"RepeatedIdLoopBelowRoot",
     R"([{"id":"r"}, {"id":"a","parent":"r"}, {"id":"a","parent":"b"}, {"id":"b","parent":"a"}])", "r(a(b))"},
    // Parent cycles: the members and what hangs under them stay in the forest; the member
    // that comes first in the input becomes the root.
    {"SelfParentPromoted", R"([{"id":"a","parent":"a"}, {"id":"c","parent":"a"}])", "a(c)"},
    {"MutualCyclePromoted", R"([{"id":"b","parent":"a"}, {"id":"a","parent":"b"}])", "b(a)"},
    {"CycleWithDescendantsPromoted",
     R"([{"id":"c","parent":"a","label":"c"}, {"id":"a","parent":"b","label":"a"}, {"id":"b","parent":"a","label":"b"},
         {"id":"d","parent":"c"}, {"id":"r"}])",
     "a(b c(d)) r"},
    {"TwoSeparateCycles",
     R"([{"id":"x","parent":"y","label":"2"}, {"id":"y","parent":"x"}, {"id":"p","parent":"p","label":"1"}])",
     "x(y) p"},
};

// The case name becomes part of the test name, so it must be unique within the table and use only
// ASCII letters and digits.
INSTANTIATE_TEST_SUITE_P(Cases, HierarchyShape, ::testing::ValuesIn(kHierarchyCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct OrderCase {
  const char* name;
  const char* nodes;
  const char* expected;
};

class SiblingOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(SiblingOrder, RootsAndChildrenAlike) {
  const OrderCase& c = GetParam();
  // Once as roots, once as the children of one parent: the order must be the same.
  EXPECT_EQ(outline(tree::build_hierarchy(list_of(c.nodes))), c.expected);
  Json under = json_of(c.nodes);
  Json wrapped = Json::array({json_of(R"({"id":"top"})")});
  for (auto& node : under) {
    // A node that names its own parent keeps it: k stays under be, so "be(k) al a2" must become
    // "top(be(k) al a2)". No case may use the id "top" itself.
    if (node.is_object() && !node.contains("parent")) node["parent"] = "top";
    wrapped.push_back(node);
  }
  std::vector<Json> list(wrapped.begin(), wrapped.end());
  std::vector<Json> forest = tree::build_hierarchy(list);
  // Stops the test here if a node failed to attach, before forest[0] is read.
  ASSERT_EQ(forest.size(), 1u);
  std::string inner = outline(forest[0]);
  EXPECT_EQ(inner, std::string("top(") + c.expected + ")");
}

// Nodes with children lead, then the lower-cased label decides, then input order. A missing label
// and the number 7 both count as empty, so m and o precede n. In the last case "ΟΔΟΣ" lowers to
// "οδος" with a final sigma, which sorts before the plain sigma of "οδοσ"; without that rule the
// two would tie and t would come before s.
const OrderCase kOrderCases[] = {
    {"ChildrenFirstThenLabel",
     R"([{"id":"a2","label":"alpha2"}, {"id":"al","label":"Alpha"}, {"id":"be","label":"beta"},
         {"id":"k","parent":"be"}])",
     "be(k) al a2"},
    {"CaseInsensitive", R"([{"id":"B","label":"B"}, {"id":"a","label":"a"}])", "a B"},
    {"EqualLowerCaseKeepsInputOrder", R"([{"id":"x","label":"Same"}, {"id":"y","label":"same"}])", "x y"},
    {"MissingLabelFirst", R"([{"id":"n","label":"n"}, {"id":"m"}, {"id":"o","label":7}])", "m o n"},
    {"FullUnicodeLowerCase",
     R"([{"id":"u","label":"ÜBER"}, {"id":"v","label":"uber"}, {"id":"t","label":"οδοσ"}, {"id":"s","label":"ΟΔΟΣ"}])",
     "v u s t"},
};

INSTANTIATE_TEST_SUITE_P(Cases, SiblingOrder, ::testing::ValuesIn(kOrderCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Both entries with id b come out with the content of the later one. The old "children" text of a
// is replaced at its place among the keys, while b, which had none, gets the key at its end.
TEST(Hierarchy, NodesKeepTheirKeysAndGetChildren) {
  std::vector<Json> input = list_of(R"([
    {"id":"a","children":"old","label":"A","extra":[1]},
    {"id":"b","parent":"[[#a]]","kind":"K"},
    {"id":"b","parent":"[[#a]]","kind":"Later","more":true}
  ])");
  std::vector<Json> forest = tree::build_hierarchy(input);
  ASSERT_EQ(forest.size(), 1u);
  EXPECT_EQ(zymc::json::dump(forest[0], false),
            R"({"id":"a","children":[{"id":"b","parent":"[[#a]]","kind":"Later","more":true,"children":[]},)"
            R"({"id":"b","parent":"[[#a]]","kind":"Later","more":true,"children":[]}],"label":"A","extra":[1]})");
}

// One call per level could exhaust the stack at this depth, so the test also walks down in a loop
// instead of calling outline, which recurses.
TEST(Hierarchy, DeepChainNeedsNoDeepStack) {
  std::vector<Json> input;
  constexpr int kDepth = 100000;
  for (int i = 0; i < kDepth; ++i) {
    Json node = Json::object();
    node["id"] = "n" + std::to_string(i);
    if (i > 0) node["parent"] = "n" + std::to_string(i - 1);
    input.push_back(std::move(node));
  }
  std::vector<Json> forest = tree::build_hierarchy(input);
  ASSERT_EQ(forest.size(), 1u);
  const Json* node = &forest[0];
  int depth = 1;
  while (!(*node)["children"].empty()) {
    node = &(*node)["children"][0];
    ++depth;
  }
  EXPECT_EQ(depth, kDepth);
}

// Nodes 1 and 3 have children and go first, "b" before "c"; the bare 7 has no label and so
// precedes "a". That z stays before y shows inner lists are not sorted, and the "!" marks show
// that no "children" key is added.
TEST(Hierarchy, SortNodesChildrenFirstSortsOnlyTheGivenList) {
  std::vector<Json> nodes = list_of(R"([
    {"id":"1","label":"b","children":[{"id":"z","label":"z"},{"id":"y","label":"y"}]},
    {"id":"2","label":"a","children":[]},
    7,
    {"id":"3","label":"C","children":[{"id":"q"}]}
  ])");
  tree::sort_nodes_children_first(nodes);
  EXPECT_EQ(outline(nodes), "1(z! y!) 3(q!) ?! 2");
}

}  // namespace
