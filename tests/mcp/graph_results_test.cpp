/*
 * Checks how loaded objects become graph nodes and how nodes, edges and walks are written as JSON.
 * The first test runs the real chain from raw objects through collect_graph_nodes and
 * find_graph_node to node cards. The others build Subgraph values by hand, so that only the output
 * is tested: its fields, key order, lengths and caps, and not the search that would produce such a
 * graph.
 */
#include <gtest/gtest.h>

#include "mcp/results.hpp"
#include "refs/graph.hpp"

namespace refs = zymc::refs;
namespace mcp = zymc::mcp;
using zymc::Json;
namespace json = zymc::json;

namespace {

// The id serves as the label too, as it does for a collected object that has no text name.
refs::GraphNode node(const std::string& id) { return refs::GraphNode{id, "K", "", id, "f.zym.md", 1}; }
refs::GraphEdge edge(const std::string& s, const std::string& t) { return refs::GraphEdge{s, t, "rel", "rel"}; }

}  // namespace

// Eight objects give five nodes: a numeric id, a missing id and a value that is no object are
// passed over. A name that is not text falls back to the id, yet an empty text name stays an empty
// label. Line -3 is kept, while 2.5 and 2^63, which is one past the largest signed 64-bit integer,
// become 0.
TEST(GraphNodes, FieldsAndCards) {
  const std::vector<Json> objects = {
      Json{{"__id", "a"},
           {"__kind", "Task"},
           {"__namespace", "ops"},
           {"__file", "a.zym.md"},
           {"__line", 5},
           {"name", "Alpha"}},
      Json{{"__id", "b"}, {"__line", -3}, {"name", 42}, {"__namespace", nullptr}},
      Json{{"__id", "c"}, {"__line", 2.5}, {"name", ""}},
      Json{{"__id", "d"}, {"__line", Json(std::uint64_t{1} << 63)}},
      Json{{"__id", 1}},
      Json{{"name", "x"}},
      Json("x"),
      Json{{"__id", "a"}, {"__kind", "Other"}},
  };
  const auto nodes = refs::collect_graph_nodes(objects);
  // Repeated ids are not merged here, so "a" appears twice among the five; picking one is left to
  // the lookup.
  ASSERT_EQ(nodes.size(), 5u);
  Json cards = Json::array();
  for (const auto& n : nodes) cards.push_back(mcp::node_card_json(n));
  EXPECT_EQ(json::dump(cards, false),
            R"([{"id":"a","kind":"Task","namespace":"ops","label":"Alpha","file":"a.zym.md","line":5},)"
            R"({"id":"b","kind":"","namespace":"","label":"b","file":"","line":-3},)"
            R"({"id":"c","kind":"","namespace":"","label":"","file":"","line":0},)"
            R"({"id":"d","kind":"","namespace":"","label":"d","file":"","line":0},)"
            R"({"id":"a","kind":"Other","namespace":"","label":"a","file":"","line":0}])");
  const refs::GraphNode* found = refs::find_graph_node(nodes, "a");
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->kind, "Task");  // the first in load order
  // The lookup is case-sensitive and gives null for an unknown id.
  EXPECT_EQ(refs::find_graph_node(nodes, "A"), nullptr);
  EXPECT_EQ(json::dump(mcp::edge_json(refs::GraphEdge{"s", "t", "e", "f"}), false),
            R"({"source":"s","target":"t","edge_type":"e","source_field":"f"})");
}

// The length is the number of edges, not one less than the number of nodes. A lone start node
// gives 0, and the second path gives 2 although only two of its three ids have a card.
TEST(GraphResults, PathResult) {
  refs::Subgraph single{{node("a")}, {}};
  EXPECT_EQ(
      json::dump(mcp::path_result_json(single), false),
      R"({"nodes":[{"id":"a","kind":"K","namespace":"","label":"a","file":"f.zym.md","line":1}],"edges":[],"length":0})");
  // An edge crossed backwards keeps its own direction; an id without a node adds no card.
  refs::Subgraph path{{node("a"), node("c")}, {edge("a", "ns:b"), edge("c", "ns:b")}};
  const Json result = mcp::success_envelope(mcp::path_result_json(path));
  EXPECT_EQ(result["nodes"].size(), 2u);
  EXPECT_EQ(result["length"], 2);
  EXPECT_EQ(result["edges"][1]["source"], "c");
  std::string keys;
  for (auto it = result.begin(); it != result.end(); ++it) keys += it.key() + ",";
  EXPECT_EQ(keys, "nodes,edges,length,success,");
}

// Nodes and edges are each cut at 200, independently: 201 nodes leave 1 remaining and 250 edges
// leave 50. Exactly 200 is not truncated, and a remaining count is written only for the side that
// was cut.
TEST(GraphResults, TraverseCaps) {
  struct Case {
    int nodes, edges;
    const char* tail;  // the keys after "items"
  };
  const Case cases[] = {
      {200, 200, R"("limit":200,"offset":0,"truncated":false,"edges_truncated":false)"},
      {201, 0, R"("limit":200,"offset":0,"truncated":true,"remaining":1,"edges_truncated":false)"},
      {1, 250, R"("limit":200,"offset":0,"truncated":false,"edges_truncated":true,"edges_remaining":50)"},
  };
  for (const auto& c : cases) {
    refs::Subgraph walk;
    for (int i = 0; i < c.nodes; ++i) walk.nodes.push_back(node("n" + std::to_string(i)));
    // The targets t0, t1 and so on have no nodes in the walk; the edges are written all the same.
    for (int i = 0; i < c.edges; ++i) walk.edges.push_back(edge("n0", "t" + std::to_string(i)));
    Json result = mcp::traverse_result_json(walk);
    EXPECT_EQ(result["items"].size(), static_cast<std::size_t>(std::min(c.nodes, 200)));
    EXPECT_EQ(result["edges"].size(), static_cast<std::size_t>(std::min(c.edges, 200)));
    EXPECT_EQ(result["items"][0]["id"], "n0");
    // The two long arrays have been checked by size, so they are taken out and the short rest can
    // be compared exactly.
    result.erase("items");
    result.erase("edges");
    EXPECT_EQ(json::dump(result, false), std::string("{") + c.tail + "}");
  }
  // Key order of a full result.
  refs::Subgraph walk{{node("a")}, {edge("a", "b")}};
  // No "success" key is expected, since the envelope is not applied here.
  std::string keys;
  const Json result = mcp::traverse_result_json(walk);
  for (auto it = result.begin(); it != result.end(); ++it) keys += it.key() + ",";
  EXPECT_EQ(keys, "items,limit,offset,truncated,edges,edges_truncated,");
}
