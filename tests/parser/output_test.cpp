/*
 * Checks the last stage of output: which keys each format keeps and in what order, and how
 * finished objects are sorted. The tests call the functions on small JSON values, so no document
 * is parsed. The two halves meet in "__sort_line": emit_object saves the line there even where the
 * format drops "__line", and output_sort_key reads it back. Sorting goes by group, then line, and
 * leaves ties as they came.
 */
#include "parser/output.hpp"

#include <gtest/gtest.h>

#include "json/json.hpp"

namespace zymc::parser {
namespace {

Json sample_object() {
  // "__container" stands last here but is expected right after "__kind", so output that copied the
  // input order would fail. No format keeps "__unknown", while "_" and "_x", with a single
  // underscore, pass as ordinary fields.
  return Json::parse(R"({
    "__id": "team.u", "__local_id": "u", "__label": "User", "__heading_source": "*User*", "__kind": "Person",
    "__parent": "[[#team]]", "__parent_field": "u",
    "__comments": [{"after": "__self", "content": "hi"}],
    "name": "Zur", "_": 1, "_x": 2, "__unknown": 3,
    "__types": {"name": "string"}, "__syntax": {"name": "x"},
    "__level": 2, "__line": 7, "__has_explicit_id": false, "__is_array_element": false,
    "__references": [], "__positions": {"name": {"line": 8, "col": 2}},
    "__heading_sources": {"f": "*F* [[f: yaml]]"}, "__labels": {"f": "F"}, "__container": "[[#doc_x]]"
  })");
}

std::vector<std::string> keys(const Json& j) {
  std::vector<std::string> out;
  for (auto it = j.begin(); it != j.end(); ++it) out.push_back(it.key());
  return out;
}

TEST(OrderOutputObject, KeySetsAndOrderPerFormat) {
  Json obj = sample_object();
  // The call gets a copy, so the next format starts from the complete object again. Minimal drops
  // "__id" because "__has_explicit_id" is false; the other formats keep it.
  EXPECT_EQ(keys(order_output_object(Json(obj), OutputFormat::Minimal)),
            (std::vector<std::string>{"__local_id", "__kind", "name", "_", "_x", "__labels"}));
  EXPECT_EQ(keys(order_output_object(Json(obj), OutputFormat::Standard)),
            (std::vector<std::string>{"__id", "__local_id", "__label", "__kind", "__container",
                                      "__parent", "__parent_field", "__comments", "name", "_",
                                      "_x", "__types", "__syntax", "__level",
                                      "__has_explicit_id", "__labels"}));
  EXPECT_EQ(keys(order_output_object(Json(obj), OutputFormat::Full)),
            (std::vector<std::string>{"__id", "__local_id", "__label", "__heading_source", "__kind",
                                      "__container", "__parent", "__parent_field", "__comments", "name",
                                      "_", "_x", "__types", "__syntax", "__level", "__line",
                                      "__has_explicit_id", "__references", "__positions",
                                      "__labels", "__heading_sources"}));
}

TEST(OrderOutputObject, MinimalTests) {
  struct Case {
    const char* object;
    const char* minimal;
  };
  // The kinds "__Object" and "__Workspace" vanish, as does a kind that is not a string, such as 7.
  // The boolean false removes "__id", but the string "no" does not.
  const Case cases[] = {
      {R"({"__id":"a","__kind":"__Object","__level":1})", R"({"__id":"a"})"},
      {R"({"__id":"a","__kind":"__Workspace"})", R"({"__id":"a"})"},
      {R"({"__id":"a","__kind":"Person"})", R"({"__id":"a","__kind":"Person"})"},
      {R"({"__id":"a","__kind":7})", R"({"__id":"a"})"},
      {R"({"__id":"a","__has_explicit_id":false})", R"({})"},
      {R"({"__id":"a","__has_explicit_id":"no"})", R"({"__id":"a"})"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(order_output_object(Json::parse(c.object), OutputFormat::Minimal), Json::parse(c.minimal))
        << c.object;
}

TEST(OrderOutputObject, ArrayElementsHaveNoLevel) {
  Json element = Json::parse(R"({"__id":"a","__level":3,"__is_array_element":true})");
  for (OutputFormat f : {OutputFormat::Standard, OutputFormat::Full})
    EXPECT_EQ(order_output_object(Json(element), f), Json::parse(R"({"__id":"a"})"));
  // The flag counts when it is the boolean true; with the string "yes" the level 3 stays.
  Json odd = Json::parse(R"({"__id":"a","__level":3,"__is_array_element":"yes"})");
  EXPECT_EQ(order_output_object(Json(odd), OutputFormat::Standard), Json::parse(R"({"__id":"a","__level":3})"));
}

TEST(EmitObject, AddsSortLineLast) {
  Json out = emit_object(Json::parse(R"({"__id":"a","__line":4})"), OutputFormat::Standard);
  EXPECT_EQ(keys(out), (std::vector<std::string>{"__id", "__sort_line"}));
  EXPECT_EQ(out["__sort_line"], 4);
  EXPECT_FALSE(emit_object(Json::parse(R"({"__id":"a"})"), OutputFormat::Full).contains("__sort_line"));
}

TEST(OutputSortKey, Rules) {
  SortTables tables;
  // The tables serve objects that carry no line of their own: "x" labelled "X" matches the pair
  // and gets 12, "y" labelled "Other" has no pair and gets 30 by its id, and "z" is in neither and
  // gets 0.
  tables.line_by_id_label[{"x", "X"}] = 12;
  tables.line_by_id["y"] = 30;
  struct Case {
    const char* value;
    std::int64_t group;
    std::int64_t line;
  };
  const Case cases[] = {
      {R"({"__kind":"__Document","__line":5})", -1, 0},
      {R"({"__kind":"__ParsingError","line":9})", 1, 9},
      {R"({"__kind":"__ParsingError","line":1.5})", 1, 0},
      {R"({"__id":"a","__line":3})", 0, 3},
      {R"({"__id":"a","__sort_line":4})", 0, 4},
      {R"({"__id":"a","__line":18446744073709551615})", 0, 0},
      {R"({"__id":"x","__label":"X"})", 0, 12},
      {R"({"__id":"y","__label":"Other"})", 0, 30},
      {R"({"__id":"z"})", 0, 0},
      {R"([1,2])", 0, 0},
  };
  for (const Case& c : cases) {
    auto key = output_sort_key(Json::parse(c.value), tables);
    EXPECT_EQ(key.first, c.group) << c.value;
    EXPECT_EQ(key.second, c.line) << c.value;
  }
}

TEST(SortOutputObjects, StableByGroupThenLine) {
  std::vector<Json> list = {
      Json::parse(R"({"__id":"err_b","__kind":"__ParsingError","line":2})"),
      Json::parse(R"({"__id":"t","__kind":"__TextBlock"})"),
      Json::parse(R"({"__id":"b","__line":5})"),
      Json::parse(R"({"__id":"a","__line":2})"),
      Json::parse(R"({"__id":"err_a","__kind":"__ParsingError","line":2})"),
      Json::parse(R"({"__id":"d","__kind":"__Document"})"),
  };
  // The keys are (-1, 0) for d, (0, 0) for t, (0, 2) for a, (0, 5) for b and (1, 2) for both
  // errors. "err_b" stays ahead because it came first; sorting ties by id would swap them.
  sort_output_objects(list, {});
  std::vector<std::string> ids;
  for (const Json& j : list) ids.push_back(j["__id"]);
  EXPECT_EQ(ids, (std::vector<std::string>{"d", "t", "a", "b", "err_b", "err_a"}));
}

}  // namespace
}  // namespace zymc::parser
