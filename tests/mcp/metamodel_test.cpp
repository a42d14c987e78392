/*
 * Checks the summary describe_metamodel makes of a set of objects: a count and field list for each
 * kind, a count of references for each field, and totals. Each result goes through envelope_of and
 * is compared as one JSON string, so sorting and key order are pinned too. An optional namespace
 * narrows the objects counted, and the edges are then limited to those whose source id belongs to
 * a selected object.
 */
#include "refs/metamodel.hpp"

#include <gtest/gtest.h>

#include "mcp/results.hpp"

namespace refs = zymc::refs;
namespace mcp = zymc::mcp;
using zymc::Json;
namespace json = zymc::json;

TEST(Metamodel, EmptySelections) {
  const std::vector<Json> objects = {Json{{"__id", "a"}, {"__kind", "User"}, {"__namespace", "ops"}}};
  const char* empty = R"({"kinds":[],"edge_types":[],"total_objects":0,"total_edges":0,"success":true})";
  // No objects at all and a namespace that matches none give the same answer, a success with empty
  // lists. The totals therefore cover the selection and not the whole input.
  EXPECT_EQ(json::dump(mcp::envelope_of(refs::describe_metamodel(std::vector<Json>{})), false), empty);
  EXPECT_EQ(json::dump(mcp::envelope_of(refs::describe_metamodel(objects, "nowhere")), false), empty);
}

TEST(Metamodel, KindsFieldsAndOrder) {
  const std::vector<Json> objects = {
      Json{{"__id", "u1"}, {"__kind", "User"}, {"name", "A"}, {"age", 3}},
      Json{{"__id", "u2"}, {"__kind", "User"}, {"name", "B"}, {"email", "b@x"}},
      Json{{"__id", "x"}, {"__kind", "a"}, {"__line", 1}},
      Json{{"__id", "y"}, {"__kind", "B"}, {"_x", 1}, {"", 2}},
      Json{{"__id", "z"}},
      Json{{"__id", "w"}, {"__kind", nullptr}},
      Json{{"__id", "v"}, {"__kind", "Unknown"}, {"k", 1}},
      Json{{"__id", "e"}, {"__kind", ""}},
  };
  // Kinds sort by byte value, so capitals come before "a". A missing kind, a null kind and the
  // literal "Unknown" fall together, which gives 3, while the empty kind stays separate. Fields
  // are the sorted union over a kind's objects: names starting with two underscores are left out,
  // but "_x" and even the empty name are kept.
  EXPECT_EQ(json::dump(mcp::envelope_of(refs::describe_metamodel(objects)), false),
            R"({"kinds":[{"kind":"","count":1,"fields":[]},{"kind":"B","count":1,"fields":["","_x"]},)"
            R"({"kind":"Unknown","count":3,"fields":["k"]},{"kind":"User","count":2,"fields":["age","email","name"]},)"
            R"({"kind":"a","count":1,"fields":[]}],"edge_types":[],"total_objects":8,"total_edges":0,"success":true})");
}

TEST(Metamodel, EdgesCountedBySelectedSources) {
  const std::vector<Json> objects = {
      Json{{"__id", "a"}, {"__kind", "T"}, {"__namespace", "ops"}, {"deps", Json::array({"[[#b]]", "[[#c]]"})}},
      Json{{"__id", "b"}, {"__kind", "T"}, {"owner", "[[#a]]"}, {"__parent", "[[#a]]"}},
      Json{{"__kind", "T"}, {"__namespace", "ops"}, {"deps", "[[#a]]"}},                // no text id: no edges
      Json{{"__id", "a"}, {"__kind", "T"}, {"__namespace", "dev"}, {"see", "[[#b]]"}},  // same id elsewhere
      Json{{"__id", "c"}, {"__kind", "T"}, {"__namespace", ""}},
  };
  // Four edges: two from the deps array, one from owner and one from see. The reference in
  // __parent adds none, and the object without an id counts among the five objects but not as a
  // source.
  EXPECT_EQ(json::dump(mcp::envelope_of(refs::describe_metamodel(objects)), false),
            R"({"kinds":[{"kind":"T","count":5,"fields":["deps","owner","see"]}],)"
            R"("edge_types":[{"edge_type":"deps","count":2},{"edge_type":"owner","count":1},)"
            R"({"edge_type":"see","count":1}],"total_objects":5,"total_edges":4,"success":true})");
  // Namespace ops selects two objects; the edge written by "a" in dev counts too, since
  // its source id is borne by a selected object.
  EXPECT_EQ(json::dump(mcp::envelope_of(refs::describe_metamodel(objects, "ops")), false),
            R"({"kinds":[{"kind":"T","count":2,"fields":["deps"]}],)"
            R"("edge_types":[{"edge_type":"deps","count":2},{"edge_type":"see","count":1}],)"
            R"("total_objects":2,"total_edges":3,"success":true})");
  // The empty namespace selects objects without a text namespace and those with "".
  EXPECT_EQ(json::dump(mcp::envelope_of(refs::describe_metamodel(objects, "")), false),
            R"({"kinds":[{"kind":"T","count":2,"fields":["owner"]}],)"
            R"("edge_types":[{"edge_type":"owner","count":1}],"total_objects":2,"total_edges":1,"success":true})");
}
