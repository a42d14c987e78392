/*
 * Checks which references inside object fields become graph edges and in what order. Edges are
 * flattened to one string, so a single comparison covers source, target, type, field and sequence.
 */
#include "refs/graph.hpp"

#include <gtest/gtest.h>

namespace refs = zymc::refs;
using zymc::Json;
namespace json = zymc::json;

namespace {

std::string edges_text(const std::vector<refs::GraphEdge>& edges) {
  std::string out;
  for (const auto& e : edges) out += e.source + ">" + e.target + "@" + e.edge_type + "/" + e.source_field + " ";
  return out;
}


}  // namespace

TEST(GraphEdges, UserFieldsListsAndOrder) {
  // Nested lists are followed but maps are not, even inside a list. Objects without a text __id
  // give no edges, and the same target reached through two fields gives two.
  const std::vector<Json> objects = {
      Json{{"__id", "n1"},
           {"__parent", "[[#p]]"},
           {"__references", Json::array({Json{{"target", "#p"}}})},
           {"see", "[[#a]] and [[#b]]"},
           {"_ref", "[[#c]]"},
           {"", "[[#d]]"},
           {"list", Json::array({"x", Json::array({"[[#e]]", "[[#f]]"}), Json{{"k", "[[#no]]"}}, "[[#g]]"})},
           {"map", Json{{"k", "[[#no]]"}}},
           {"n", 5}},
      Json{{"__id", 7}, {"see", "[[#no]]"}},
      Json{{"see", "[[#no]]"}},
      Json("[[#no]]"),
      Json{{"__id", "n2"}, {"see", "[[#a]]"}, {"again", "[[#a]]"}},
  };
  EXPECT_EQ(edges_text(refs::collect_graph_edges(objects)),
            "n1>a@see/see n1>b@see/see n1>c@_ref/_ref n1>d@/ n1>e@list/list n1>f@list/list n1>g@list/list "
            "n2>a@see/see n2>a@again/again ");
}

TEST(GraphEdges, DeeplyNestedListsDoNotExhaustTheStack) {
  Json value = "[[#deep]]";
  // Wraps the value one list deeper each pass; a collector that recursed once per level could run
  // out of stack.
  for (int i = 0; i < 100000; ++i) {
    Json outer = Json::array();
    outer.push_back(std::move(value));
    value = std::move(outer);
  }
  std::vector<refs::GraphEdge> edges;
  refs::collect_value_edges("s", "k", value, edges);
  ASSERT_EQ(edges.size(), 1u);
  EXPECT_EQ(edges[0].target, "deep");
}
