/*
 * Checks a breadth-first walk and a shortest-path search over small lists of objects built in
 * memory. The objects carry their references as link text in ordinary fields, so the tests cover
 * the finding of edges as well as the walking. Results pass through an envelope into JSON, and
 * small helpers then reduce cards and edges to short strings that a table of cases can list. These
 * lists are compared in order, so the order of visiting is part of what is fixed here.
 */
#include <gtest/gtest.h>

#include "ops/graph_walk.hpp"
#include "ops_test_support.hpp"

namespace zymc {
namespace {

using ops_testing::envelope;

// The qualified ops:: name calls the real operation. The envelope turns success and failure alike
// into one Json, so a test can read the error code without unpacking a result first.
template <typename... A>
Json traverse_graph(A&&... a) {
  return envelope(ops::traverse_graph(std::forward<A>(a)...));
}
template <typename... A>
Json find_path(A&&... a) {
  return envelope(ops::find_path(std::forward<A>(a)...));
}


Json obj(const std::string& id, Json fields = Json::object()) {
  Json o = Json::object();
  o["__id"] = id;
  o["__kind"] = "Thing";
  o["__file"] = "f.zym.md";
  o["__line"] = 1;
  for (auto it = fields.begin(); it != fields.end(); ++it) o[it.key()] = it.value();
  return o;
}

std::vector<std::string> ids(const Json& cards) {
  std::vector<std::string> out;
  for (const auto& c : cards) out.push_back(c["id"].get<std::string>());
  return out;
}

// Joins the two ends as a>b. A field reference keeps its full target, as in a>c.x.
std::vector<std::string> hops(const Json& edges) {
  std::vector<std::string> out;
  for (const auto& e : edges) out.push_back(e["source"].get<std::string>() + ">" + e["target"].get<std::string>());
  return out;
}

// a -> b -> c, a -> c.x (a field reference), d -> c, e alone, b -> b (self).
std::vector<Json> sample() {
  return {obj("a", {{"uses", "[[#b]] and [[#c.x]]"}}),
          obj("b", {{"uses", Json::array({"[[#c]]", "[[#b]]"})}}),
          obj("c", {{"x", "1"}}),
          obj("d", {{"owner", "[[#c]]"}}),
          obj("e")};
}

// With direction both, an edge is listed again when its other end is expanded: a>b comes up from a
// and from b, and a>c.x from a and from c.x. The self-reference b>b is listed once.
TEST(TraverseGraph, WalksBreadthFirstInEachDirection) {
  struct Case {
    std::string start;
    std::optional<std::string> direction;
    std::optional<std::uint32_t> depth;
    std::optional<std::string> edge_type;
    std::vector<std::string> nodes;
    std::vector<std::string> edges;
  };
  // A reference to the field c.x gives an edge but no item, so with depth 1 from a the nodes are a
  // and b; c joins at depth 2 through b. The edge type is the name of the referring field, as
  // owner in d. An empty type is a filter that matches nothing, whereas nullopt means no filter.
  // Start ids lose surrounding blanks and a leading #.
  const std::vector<Case> cases = {
      {"a", std::nullopt, std::nullopt, std::nullopt, {"a", "b", "c"}, {"a>b", "a>c.x", "b>c", "b>b"}},
      {"a", "outgoing", 1, std::nullopt, {"a", "b"}, {"a>b", "a>c.x"}},
      {"c", "incoming", 3, std::nullopt, {"c", "b", "d", "a"}, {"b>c", "d>c", "a>b", "b>b"}},
      {"#a", "both", 2, std::nullopt, {"a", "b", "c"}, {"a>b", "a>c.x", "a>b", "b>c", "b>b", "a>c.x"}},
      {" e ", "both", 3, std::nullopt, {"e"}, {}},
      {"a", "outgoing", 3, "owner", {"a"}, {}},
      {"d", "outgoing", 3, "owner", {"d", "c"}, {"d>c"}},
      {"a", "outgoing", 3, "", {"a"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.start + " " + c.direction.value_or("-"));
    const Json r = traverse_graph(sample(), c.start, c.direction, c.depth, c.edge_type);
    ASSERT_EQ(r["success"], true) << json::dump(r, false);
    EXPECT_EQ(ids(r["items"]), c.nodes);
    EXPECT_EQ(hops(r["edges"]), c.edges);
    EXPECT_EQ(r["truncated"], false);
    EXPECT_FALSE(r.contains("remaining"));
    EXPECT_FALSE(r.contains("edges_remaining"));
  }
}

TEST(TraverseGraph, AnswerKeysComeInOrder) {
  const Json r = traverse_graph(sample(), "e", std::nullopt, std::nullopt, std::nullopt);
  std::vector<std::string> keys;
  for (auto it = r.begin(); it != r.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"items", "limit", "offset", "truncated", "edges", "edges_truncated",
                                            "success"}));
  EXPECT_EQ(json::dump(r["items"][0], false),
            R"({"id":"e","kind":"Thing","namespace":"","label":"e","file":"f.zym.md","line":1})");
}

TEST(TraverseGraph, RefusesBadArguments) {
  struct Case {
    std::string start;
    std::optional<std::string> direction;
    std::optional<std::uint32_t> depth;
    std::string code;
    std::string message;
  };
  // direction must match exactly, with no trimming or change of case, although start_id is
  // trimmed: " # " ends up empty. 0 and 51 lie just outside the depth range. c.x is the target of
  // an edge in the sample but no object, so a walk cannot start there.
  const std::vector<Case> cases = {
      {"a", "Outgoing", 3, "invalid-argument", "direction must be 'outgoing', 'incoming', or 'both'; got 'Outgoing'"},
      {"a", " both", 3, "invalid-argument", "direction must be 'outgoing', 'incoming', or 'both'; got ' both'"},
      {"a", "both", 0, "invalid-argument", "depth must be between 1 and 50; got 0"},
      {"a", "both", 51, "invalid-argument", "depth must be between 1 and 50; got 51"},
      {" # ", "both", 3, "invalid-argument", "start_id must not be empty"},
      {"zz", "both", 3, "not-found", "no object with id 'zz' found in workspace"},
      {"c.x", "both", 3, "not-found", "no object with id 'c.x' found in workspace"},
  };
  for (const auto& c : cases) {
    const Json r = traverse_graph(sample(), c.start, c.direction, c.depth, std::nullopt);
    EXPECT_EQ(r["success"], false);
    EXPECT_EQ(r["error"]["code"], c.code);
    EXPECT_EQ(r["error"]["message"], c.message);
  }
}

TEST(TraverseGraph, CapsNodesAndEdgesAtTwoHundred) {
  std::vector<Json> objects;
  std::string refs;
  for (int i = 0; i < 250; ++i) refs += "[[#n" + std::to_string(i) + "]] ";
  objects.push_back(obj("hub", {{"links", refs}}));
  for (int i = 0; i < 250; ++i) objects.push_back(obj("n" + std::to_string(i)));
  // The hub counts as a node: 251 nodes less the 200 kept leave 51, while its 250 edges leave 50.
  const Json r = traverse_graph(objects, "hub", std::nullopt, 1, std::nullopt);
  EXPECT_EQ(r["items"].size(), 200u);
  EXPECT_EQ(r["truncated"], true);
  EXPECT_EQ(r["remaining"], 51);
  EXPECT_EQ(r["edges"].size(), 200u);
  EXPECT_EQ(r["edges_truncated"], true);
  EXPECT_EQ(r["edges_remaining"], 50);
  EXPECT_EQ(r["items"][0]["id"], "hub");
  EXPECT_EQ(r["items"][1]["id"], "n0");
}

TEST(TraverseGraph, LongChainsStayWithinTheDepth) {
  // A chain far longer than any depth: the walk stops at 50 hops and uses no recursion.
  std::vector<Json> objects;
  for (int i = 0; i < 5000; ++i) {
    objects.push_back(obj("k" + std::to_string(i), {{"next", "[[#k" + std::to_string(i + 1) + "]]"}}));
  }
  // 50 is the largest depth accepted. The start plus one node per hop gives 51 items and 50 edges,
  // so the dangling last reference, to k5000, is out of reach.
  const Json r = traverse_graph(objects, "k0", std::nullopt, 50, std::nullopt);
  EXPECT_EQ(r["items"].size(), 51u);
  EXPECT_EQ(r["edges"].size(), 50u);
}

TEST(FindPath, FindsAShortestChainFollowingReferencesBothWays) {
  struct Case {
    std::string from;
    std::string to;
    std::optional<std::string> edge_type;
    std::vector<std::string> nodes;
    std::vector<std::string> edges;
  };
  // The edge a>c.x does not lead to c, so the way goes through b. The way to d follows d>c
  // backwards, and the edge is still reported in its own direction. From a to a gives one node and
  // no edges, even with a filter that matches nothing. Empty nodes mark a case where no path is
  // expected.
  const std::vector<Case> cases = {
      {"a", "c", std::nullopt, {"a", "b", "c"}, {"a>b", "b>c"}},
      {"a", "d", std::nullopt, {"a", "b", "c", "d"}, {"a>b", "b>c", "d>c"}},
      {"#a", " a ", "none", {"a"}, {}},
      {"d", "b", "owner", {}, {}},
  };
  for (const auto& c : cases) {
    const Json r = find_path(sample(), c.from, c.to, c.edge_type);
    SCOPED_TRACE(c.from + " " + c.to);
    if (c.nodes.empty()) {
      EXPECT_EQ(r["error"]["code"], "no-path");
      EXPECT_EQ(r["error"]["message"], "no path exists between '" + c.from + "' and '" + c.to + "'");
      continue;
    }
    ASSERT_EQ(r["success"], true) << json::dump(r, false);
    EXPECT_EQ(ids(r["nodes"]), c.nodes);
    EXPECT_EQ(hops(r["edges"]), c.edges);
    EXPECT_EQ(r["length"], c.edges.size());
  }
}

TEST(FindPath, PassesThroughAFieldReferenceThatIsNoObject) {
  const std::vector<Json> objects = {obj("p", {{"r", "[[#t.f]]"}}), obj("q", {{"r", "[[#t.f]]"}}), obj("t")};
  const Json r = find_path(objects, "p", "q", std::nullopt);
  EXPECT_EQ(ids(r["nodes"]), (std::vector<std::string>{"p", "q"}));
  // The two edges meet at t.f, which is left out of nodes, so the length can exceed the number of
  // nodes less one.
  EXPECT_EQ(r["length"], 2);
  EXPECT_EQ(hops(r["edges"]), (std::vector<std::string>{"p>t.f", "q>t.f"}));
}

TEST(FindPath, RefusesEmptyAndUnknownIdsInOrder) {
  struct Case {
    std::string from;
    std::string to;
    std::string code;
    std::string message;
  };
  // Where both ids are bad, from_id is the one reported, as with x before y. The not-found message
  // gives the id without its #.
  const std::vector<Case> cases = {
      {"#", "", "invalid-argument", "from_id must not be empty"},
      {"a", "  ", "invalid-argument", "to_id must not be empty"},
      {"x", "y", "not-found", "no object with id 'x' found in workspace"},
      {"a", "#y", "not-found", "no object with id 'y' found in workspace"},
  };
  for (const auto& c : cases) {
    const Json r = find_path(sample(), c.from, c.to, std::nullopt);
    EXPECT_EQ(r["error"]["code"], c.code);
    EXPECT_EQ(r["error"]["message"], c.message);
  }
}

TEST(FindPath, UsesTheFirstObjectOfARepeatedId) {
  std::vector<Json> objects = {obj("a", {{"r", "[[#b]]"}}), obj("b"), obj("b")};
  // The second b now differs in kind, so the card shows which of the two was taken.
  objects[2]["__kind"] = "Other";
  const Json r = find_path(objects, "a", "b", std::nullopt);
  EXPECT_EQ(r["nodes"][1]["kind"], "Thing");
}

}  // namespace
}  // namespace zymc
