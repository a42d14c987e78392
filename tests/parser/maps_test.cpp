// Map heading fields: entries, block values, and the errors of the line reader.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "parser/document_lookup.hpp"

namespace zymc::parser {
namespace {

using test::error_texts;
using test::object_text;
using test::parse_as;

// The object of `doc` whose id is `id`; null when there is none.
Json object_of(const Json& doc, std::string_view id) {
  for (const Json& o : doc)
    if (o.is_object() && o.value("__id", Json()) == Json(id)) return o;
  return Json();
}

std::string map_error(const char* n, const char* type, const char* field, const char* object, int line) {
  return std::string(R"({"__id":"error_)") + n + R"(","__kind":"__ParsingError","type":")" + type +
         R"(","field":")" + field + R"(","object":")" + object + R"(","line":)" + std::to_string(line) + "}";
}

TEST(MapFields, EntriesOfTheOpenObject) {
  Json doc = parse_as("## Server [[server]]\n- a: 1\n### Settings [[settings: map]]\n- host: localhost\n- port: 1\n"
                      "- port: 8080\n",
                      OutputFormat::Full);
  // Values stay strings; a repeated key keeps its first place with the later value, and the
  // full format keeps the entries as written; no position is recorded.
  EXPECT_EQ(object_text(doc, "server"),
            R"({"__id":"server","__label":"Server","__kind":"__Object","a":1,)"
            R"("settings":{"host":"localhost","port":"8080"},)"
            R"("__types":{"a":"number","settings":"map"},"__syntax":{"settings":"map"},)"
            R"("__value_sources":{"settings":"- host: localhost\n- port: 1\n- port: 8080"},"__level":2,"__line":1,)"
            R"("__positions":{"a":{"line":2,"col":2}},"__labels":{"settings":"Settings"}})");
  EXPECT_TRUE(error_texts(doc).empty());
}

TEST(MapFields, EveryLineReaderError) {
  const char* source =
      "## Server [[server]]\n"          // 1
      "### Settings [[settings: map]]\n"  // 2
      "- deps:\n"                       // 3
      "  - x\n"                         // 4
      "  - y\n"                         // 5
      "- name: x\n"                     // 6
      "  - z\n"                         // 7
      "- notes: |\n"                    // 8
      "    first\n"                     // 9
      "      second\n"                  // 10
      "\n"                              // 11
      "- 2fast: a\n"                    // 12
      "- my-key: b\n"                   // 13
      "- : c\n"                         // 14
      "- nocolon\n"                     // 15
      "- _hidden: ok\n"                 // 16
      "* star\n"                        // 17
      "1. one\n"                        // 18
      "#### Deep [[deep: Thing]]\n";    // 19
  Json doc = parse_as(source);
  EXPECT_EQ(object_text(doc, "server"),
            R"({"__id":"server","__label":"Server","__kind":"__Object","settings":{"name":"x","notes":"first\n  second","_hidden":"ok"},)"
            R"("__types":{"settings":"map"},"__syntax":{"settings":"map"},"__level":2,"__labels":{"settings":"Settings"}})");
  EXPECT_EQ(object_text(doc, "deep"), "absent");
  EXPECT_EQ(error_texts(doc), (std::vector<std::string>{
                                  map_error("0", "nested_subitems", "deps", "[[#server]]", 3),
                                  map_error("1", "block_in_inline_field", "name", "[[#server]]", 7),
                                  map_error("2", "invalid_map_entry", "settings", "[[#server]]", 12),
                                  map_error("3", "invalid_map_entry", "settings", "[[#server]]", 13),
                                  map_error("4", "invalid_map_entry", "settings", "[[#server]]", 14),
                                  map_error("5", "invalid_map_entry", "settings", "[[#server]]", 15),
                                  map_error("6", "invalid_map_content", "settings", "[[#server]]", 17),
                                  map_error("7", "invalid_map_content", "settings", "[[#server]]", 18),
                                  map_error("8", "invalid_map_content", "settings", "[[#server]]", 19),
                              }));
}

struct ContentCase {
  const char* name;
  const char* source;
  const char* map;  // the value of field m of object s
  std::vector<int> error_lines;  // lines of the invalid_map_content errors
};

class MapContentCase : public ::testing::TestWithParam<ContentCase> {};

TEST_P(MapContentCase, ValueAndErrorLines) {
  const ContentCase& c = GetParam();
  Json doc = parse_as(c.source);
  Json s = object_of(doc, "s");
  EXPECT_EQ(json::dump(s["m"], false), c.map) << c.source;
  std::vector<int> lines;
  for (const Json& o : doc)
    if (o["__kind"] == "__ParsingError") {
      EXPECT_EQ(o["type"], "invalid_map_content");
      lines.push_back(o["line"].get<int>());
    }
  EXPECT_EQ(lines, c.error_lines) << c.source;
}

const ContentCase kContent[] = {
    // Prose after an entry: the prose and the first entry after it are reported, and
    // later entries are not read. A fenced block counts as one line.
    {"ProseAfterEntries", "## S [[s]]\n### M [[m: map]]\n- a: 1\n\npara\n\n- b: 2\n- c: 3\n```\nx\n\ny\n```\n",
     R"({"a":"1"})", {5, 7, 9}},
    // Prose before the first entry does not stop the entries.
    {"ProseBeforeEntries", "## S [[s]]\n### M [[m: map]]\npara\n- a: 1\n", R"({"a":"1"})", {3}},
    // A "|" value keeps a leading empty line; an empty "|" value is the empty text.
    {"BlockValues", "## S [[s]]\n### M [[m: map]]\n- notes: |\n\n  a\n- e: |\n## T [[t]]\n", R"({"notes":"\na","e":""})", {}},
    {"EmptySection", "## S [[s]]\n### M [[m: map]]\n\n## T [[t]]\n", "{}", {}},
    // The last line of the section keeps its trailing blanks, as every other "|" value line.
    {"BlockValueEndingTheSectionKeepsItsBlanks", "## S [[s]]\n### M [[m: map]]\n- a: |\n    x \n- b: |\n    y \n\n  \n## T [[t]]\n",
     R"({"a":"x ","b":"y "})", {}},
};

INSTANTIATE_TEST_SUITE_P(Cases, MapContentCase, ::testing::ValuesIn(kContent),
                         [](const ::testing::TestParamInfo<ContentCase>& info) { return info.param.name; });

struct RepeatedKeyCase {
  const char* name;
  const char* source;
  const char* object;   // the object "s" (or "a" when the map's parent was already stored)
  const char* map;      // the map's value
  const char* sources;  // its "__value_sources" in the full format
};

class MapRepeatedKeyCase : public ::testing::TestWithParam<RepeatedKeyCase> {};

// A key named again is no error: the later value stands in the key's first place, and the
// full format keeps the entries as written, so that formatting loses none of them.
TEST_P(MapRepeatedKeyCase, LaterValueStandsAndTheEntriesAreKept) {
  const RepeatedKeyCase& c = GetParam();
  Json doc = parse_as(c.source);
  EXPECT_EQ(json::dump(object_of(doc, c.object)["m"], false), c.map) << c.source;
  EXPECT_TRUE(error_texts(doc).empty()) << c.source;
  Json owner = object_of(parse_as(c.source, OutputFormat::Full), c.object);
  EXPECT_EQ(json::dump(owner.value("__value_sources", Json()), false), c.sources) << c.source;
}

const RepeatedKeyCase kRepeatedKeys[] = {
    {"LaterValueInTheFirstPlace", "# S [[s]]\n## [[m: map]]\n- mon: 1\n- tue: 3\n- mon: 2\n", "s",
     R"({"mon":"2","tue":"3"})", R"({"m":"- mon: 1\n- tue: 3\n- mon: 2"})"},
    {"EmptyValuesNamedTwice", "# S [[s]]\n## [[m: map]]\n- mode:\n- mode: a\n- mode:\n", "s", R"({"mode":""})",
     R"({"m":"- mode:\n- mode: a\n- mode:"})"},
    // The lines of a block go with its entry.
    {"BlocksGoWithTheirEntry", "# S [[s]]\n## [[m: map]]\n- a: |\n    one\n\n    two\n- a: x\n\n## [[t]]\n", "s",
     R"({"a":"x"})", R"({"m":"- a: |\n    one\n\n    two\n- a: x"})"},
    {"StoredParent", "# A [[a]]\n## [[c]]\n- e: 1\n## [[m: map]]\n- x: 1\n- x: 2\n", "a", R"({"x":"2"})",
     R"({"m":"- x: 1\n- x: 2"})"},
};

INSTANTIATE_TEST_SUITE_P(Cases, MapRepeatedKeyCase, ::testing::ValuesIn(kRepeatedKeys),
                         [](const ::testing::TestParamInfo<RepeatedKeyCase>& info) { return info.param.name; });

TEST(MapFields, FullFormatKeepsEntriesThatTheirValuesWouldWriteOtherwise) {
  struct Case {
    const char* section;
    const char* sources;  // "__value_sources" of the owner, "null" when it has none
  };
  const Case cases[] = {
      // The bar of a block holding one plain line, or none, is written from no value.
      {"- d:|\n", R"({"m":"- d:|"})"},
      {"- a: |\n    x\n- b: y\n", R"({"m":"- a: |\n    x\n- b: y"})"},
      // A block of several lines, or plain entries, write back as such.
      {"- a: |\n    x\n    y\n- b: y\n", "null"},
      {"- a: x\n- b: |\n    y\n    z\n", "null"},
  };
  for (const Case& c : cases) {
    Json owner = object_of(parse_as(std::string("# S [[s]]\n## [[m: map]]\n") + c.section, OutputFormat::Full), "s");
    EXPECT_EQ(json::dump(owner.value("__value_sources", Json()), false), c.sources) << c.section;
  }
  // The standard format carries no source record.
  Json doc = parse_as("# S [[s]]\n## [[m: map]]\n- d:|\n");
  EXPECT_EQ(object_text(doc, "s"),
            R"({"__id":"s","__label":"S","__kind":"__Object","m":{"d":""},"__types":{"m":"map"},"__syntax":{"m":"map"},)"
            R"("__level":1,"__labels":{"m":""}})");
}

TEST(MapFields, StoredParentKeepsItsOwnTypeMaps) {
  // The open object is finished by the element heading; the map then goes to the stored
  // parent, whose "__types" is not created.
  Json doc = parse_as("# A [[a]]\n## [[items: [I]]]\n### X [[x]]\n- k: 1\n## [[m: map]]\n- q: r\n");
  EXPECT_EQ(object_text(doc, "a"),
            R"({"__id":"a","__label":"A","__kind":"__Object","items":["[[#a.items.x]]"],"m":{"q":"r"},)"
            R"("__syntax":{"items":"headers","m":"map"},"__level":1,"__labels":{"items":"","m":""}})");
}

TEST(MapFields, SectionAfterAMapOfAStoredParentFollowsTheMap) {
  // The child finished the parent before the map; the plain heading after the map still
  // follows the map, not the child.
  Json doc = parse_as("# A [[a]]\n## [[c]]\n- e: 1\n## [[m: map]]\n- x: 1\n## P\ntext\n");
  EXPECT_EQ(object_text(doc, "a"),
            R"({"__id":"a","__label":"A","__kind":"__Object","__comments":[{"after":"m","content":"## P\ntext"}],)"
            R"("c":"[[#a.c]]","m":{"x":"1"},"__syntax":{"m":"map"},"__level":1,"__labels":{"m":""}})");
}

}  // namespace
}  // namespace zymc::parser
