// Tables: element objects built from table rows, and whole documents whose tables fill
// object arrays, raise errors, or are kept as comments, field text or text blocks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/json.hpp"
#include "parser/element_objects.hpp"
#include "parser/parser.hpp"
#include "parser/state.hpp"
#include "parser/utils.hpp"
#include "support/test_support.hpp"

namespace zymc::parser {
namespace {

using zymc::testing::fixture_path;
using zymc::testing::read_file;

using Rows = std::vector<std::vector<std::string>>;

struct ElementCase {
  const char* name;
  Rows rows;
  const char* parent_map;  // JSON of the object filed under "users", or "" for none
  const char* kind;
  const char* expected;  // compact JSON array of [id, map] pairs
};

class ElementObjects : public ::testing::TestWithParam<ElementCase> {};

TEST_P(ElementObjects, BuildsOneObjectPerDataRow) {
  const ElementCase& c = GetParam();
  ObjectTable objects;
  if (*c.parent_map != '\0') objects.put("users", *json::parse(c.parent_map).value);
  Json got = Json::array();
  for (ElementObject& element : build_element_object(c.rows, "users", "columns", c.kind, objects))
    got.push_back(Json::array({element.id, std::move(element.map)}));
  EXPECT_EQ(json::dump(got, false), c.expected);
}

const ElementCase kElementCases[] = {
    {"TypedColumnsAndLabel",
     {{"name", "type", "nullable"}, {"id", "bigint", "false"}},
     R"({"__id":"users","__kind":"Table"})",
     "Column",
     R"([["users.columns.columns_0",{"__id":"users.columns.columns_0","__label":"id","name":"id","type":"bigint",)"
     R"("nullable":false,"__kind":"Column","__local_id":"columns_0","__parent":"[[#users]]","__parent_field":"columns",)"
     R"("__types":{"name":"string","type":"string","nullable":"boolean"}}]])"},
    // Only a string first cell names the element; the second cell is never used.
    {"NonTextFirstCellsGiveNoLabel",
     {{"a", "b"}, {"42", "x"}, {"true", "y"}, {"", "z"}},
     "",
     "K",
     R"([["users.columns.columns_0",{"__id":"users.columns.columns_0","a":42,"b":"x","__kind":"K","__local_id":"columns_0","__parent":"[[#users]]","__parent_field":"columns","__types":{"a":"number","b":"string"}}],)"
     R"(["users.columns.columns_1",{"__id":"users.columns.columns_1","a":true,"b":"y","__kind":"K","__local_id":"columns_1","__parent":"[[#users]]","__parent_field":"columns","__types":{"a":"boolean","b":"string"}}],)"
     R"(["users.columns.columns_2",{"__id":"users.columns.columns_2","a":null,"b":"z","__kind":"K","__local_id":"columns_2","__parent":"[[#users]]","__parent_field":"columns","__types":{"a":"null","b":"string"}}]])"},
    // Short rows fill the leading columns; extra cells have no header and are ignored.
    {"ShortEmptyAndLongRows",
     {{"a", "b"}, {"x"}, {}, {"p", "q", "extra"}},
     "",
     "",
     R"([["users.columns.columns_0",{"__id":"users.columns.columns_0","__label":"x","a":"x","__kind":"","__local_id":"columns_0","__parent":"[[#users]]","__parent_field":"columns","__types":{"a":"string"}}],)"
     R"(["users.columns.columns_1",{"__id":"users.columns.columns_1","__kind":"","__local_id":"columns_1","__parent":"[[#users]]","__parent_field":"columns"}],)"
     R"(["users.columns.columns_2",{"__id":"users.columns.columns_2","__label":"p","a":"p","b":"q","__kind":"","__local_id":"columns_2","__parent":"[[#users]]","__parent_field":"columns","__types":{"a":"string","b":"string"}}]])"},
    {"ReferenceListCell",
     {{"name", "links"}, {"n", "[[#a]], [[#b]]"}},
     "",
     "L",
     R"([["users.columns.columns_0",{"__id":"users.columns.columns_0","__label":"n","name":"n","links":["[[#a]]","[[#b]]"],"__kind":"L","__local_id":"columns_0","__parent":"[[#users]]","__parent_field":"columns","__types":{"name":"string","links":"ref_array"}}]])"},
    {"HeaderOnly", {{"a", "b"}}, "", "K", "[]"},
    {"UnderNamespaceKeepsPlainId",
     {{"name"}, {"x"}},
     R"({"__id":"ns","__kind":"__Namespace"})",
     "K",
     R"([["columns_0",{"__id":"columns_0","__label":"x","name":"x","__kind":"K","__parent":"[[#ns]]","__parent_field":"columns","__types":{"name":"string"}}]])"},
    // The parent's stored id, not the key it is filed under, goes into ids and __parent.
    {"ParentIdFromStoredMap",
     {{"name"}, {"x"}},
     R"({"__id":"people"})",
     "K",
     R"([["people.columns.columns_0",{"__id":"people.columns.columns_0","__label":"x","name":"x","__kind":"K","__local_id":"columns_0","__parent":"[[#people]]","__parent_field":"columns","__types":{"name":"string"}}]])"},
    // A repeated header keeps its first place and takes the later cell; a header spelled
    // like a system key written before it replaces that key's value.
    {"RepeatedAndSystemHeaders",
     {{"a", "a", "__label"}, {"1", "2", "L"}},
     "",
     "K",
     R"([["users.columns.columns_0",{"__id":"users.columns.columns_0","a":2,"__label":"L","__kind":"K","__local_id":"columns_0","__parent":"[[#users]]","__parent_field":"columns","__types":{"a":"number","__label":"string"}}]])"},
};

INSTANTIATE_TEST_SUITE_P(Cases, ElementObjects, ::testing::ValuesIn(kElementCases),
                         [](const ::testing::TestParamInfo<ElementCase>& info) { return info.param.name; });

// ---- the decision at the end of a table, from a prepared parse state ----

// What the table handling may change, as one JSON text.
// The walk over the state's source, from the context the test prepared.
std::string run_tables(ParseState& st) {
  md::EventStream events(st.source);
  st.events = &events;
  walk_events(st);
  st.events = nullptr;
  Json out = Json::object();
  out["current"] = st.current ? object_record_map(ObjectRecord(*st.current)) : Json();
  Json objects = Json::array();
  for (const auto& [id, map] : st.objects.entries()) objects.push_back(Json::array({id, map}));
  out["objects"] = std::move(objects);
  out["errors"] = Json(st.errors);
  out["displaced"] = Json(st.displaced_objects);
  out["text_block"] = st.text_block ? Json::array({st.text_block->size(), st.text_block->back()}) : Json();
  out["array_context"] = st.array_context.has_value();
  out["table_array_context"] =
      st.table_array_context
          ? Json::array({st.table_array_context->owner, st.table_array_context->field, st.table_array_context->level})
          : Json();
  out["pending_field"] = st.pending_field.has_value();
  return json::dump(out, false);
}

ObjectRecord open_object(const std::string& id, std::optional<std::string> kind, bool explicit_id) {
  ObjectRecord r;
  r.id = id;
  r.label = id;
  r.kind = std::move(kind);
  r.has_explicit_id = explicit_id;
  r.level = 1;
  r.line = 1;
  return r;
}

Json stored(const char* text) { return *json::parse(text).value; }

// Two blank lines first, so the table starts on line 3 and its rows are on lines 5 and 6.
// Table rows shorter than the header are padded with empty cells, so "south" has a null size.
const std::string kTable = "\n\n| name | size |\n|------|------|\n| north | 3 |\n| south |\n";

TEST(TableEnd, FillsTheArrayOfTheOpenOwner) {
  ParseState st(kTable);
  st.current = open_object("stores", std::nullopt, true);
  st.current->fields.set("regions", Json::array({"[[#stores.regions.old]]"}));
  st.current->syntax.set("regions", "headers");
  st.heading_stack.push_back({"stores", 1, {}, {}, {}});
  st.objects.put("stores", stored(R"({"__id":"stores"})"));
  st.array_context = ArrayContext{"stores", "regions", std::string("Region"), 2};
  EXPECT_EQ(run_tables(st),
            R"({"current":{"__id":"stores","__label":"stores","__kind":"__Object",)"
            R"("regions":["[[#stores.regions.old]]","[[#stores.regions.regions_0]]","[[#stores.regions.regions_1]]"],)"
            R"("__types":{"regions":"array"},"__syntax":{"regions":"table"},"__level":1,"__line":1},)"
            R"("objects":[["stores",{"__id":"stores"}],)"
            R"(["stores.regions.regions_0",{"__id":"stores.regions.regions_0","__label":"north","name":"north","size":3,"__kind":"Region","__local_id":"regions_0","__parent":"[[#stores]]","__parent_field":"regions","__types":{"name":"string","size":"number"}}],)"
            R"(["stores.regions.regions_1",{"__id":"stores.regions.regions_1","__label":"south","name":"south","size":null,"__kind":"Region","__local_id":"regions_1","__parent":"[[#stores]]","__parent_field":"regions","__types":{"name":"string","size":"null"}}]],)"
            R"("errors":[],"displaced":[],"text_block":null,"array_context":false,)"
            R"("table_array_context":["stores","regions",2],"pending_field":false})");
}

TEST(TableEnd, FillsTheStoredWrapperWhenNoObjectIsOpen) {
  ParseState st("| a |\n|---|\n| x |\n");
  st.heading_stack.push_back({"items", 2, {}, {}, {}});
  st.objects.put("items", stored(R"({"__id":"items","__kind":"__Object","items":[],"__syntax":{"items":"headers","__array_kind":""},"__level":2,"__line":1})"));
  st.array_context = ArrayContext{"items", "items", std::string(), 2};
  EXPECT_EQ(run_tables(st),
            R"({"current":null,"objects":[["items",{"__id":"items","__kind":"__Object","items":["[[#items.items_0]]"],)"
            R"("__syntax":{"items":"table","__array_kind":""},"__level":2,"__line":1,"__types":{"items":"array"}}],)"
            R"(["items.items_0",{"__id":"items.items_0","__label":"x","a":"x","__kind":"","__local_id":"items_0","__parent":"[[#items]]","__parent_field":"items","__types":{"a":"string"}}]],)"
            R"("errors":[],"displaced":[],"text_block":null,"array_context":false,)"
            R"("table_array_context":["items","items",2],"pending_field":false})");
}

// A header-only table adds no elements and closes the array; it fills nothing, and its
// text is kept after the field.
TEST(TableEnd, HeaderOnlyTableAddsNoElements) {
  ParseState st("| a | b |\n|---|---|\n");
  st.current = open_object("s", std::nullopt, true);
  st.current->fields.set("r", Json::array());
  st.array_context = ArrayContext{"s", "r", std::string("R"), 2};
  EXPECT_EQ(run_tables(st),
            R"({"current":{"__id":"s","__label":"s","__kind":"__Object",)"
            R"("__comments":[{"after":"r","content":"| a | b |\n|---|---|"}],"r":[],"__level":1,"__line":1},)"
            R"("objects":[],"errors":[],"displaced":[],"text_block":null,"array_context":false,)"
            R"("table_array_context":["s","r",2],"pending_field":false})");
}

// A header naming a system key would overwrite the elements' ids, kinds or parents: the
// table fills nothing and is kept after the field (after the heading of an array
// declared outside every object).
TEST(TableEnd, TableNamingSystemKeysIsKeptAsComment) {
  ParseState st("| a | __id |\n|---|---|\n| x | y |\n");
  st.current = open_object("s", std::nullopt, true);
  st.current->fields.set("r", Json::array());
  st.array_context = ArrayContext{"s", "r", std::string("R"), 2};
  EXPECT_EQ(run_tables(st),
            R"({"current":{"__id":"s","__label":"s","__kind":"__Object",)"
            R"("__comments":[{"after":"r","content":"| a | __id |\n|---|---|\n| x | y |"}],"r":[],"__level":1,"__line":1},)"
            R"("objects":[],"errors":[],"displaced":[],"text_block":null,"array_context":false,)"
            R"("table_array_context":["s","r",2],"pending_field":false})");
  ParseState wrapper("| __kind |\n|---|\n| x |\n");
  wrapper.heading_stack.push_back({"items", 1, {}, {}, {}});
  wrapper.objects.put("items", stored(R"({"__id":"items","items":[]})"));
  wrapper.array_context = ArrayContext{"items", "items", std::string(), 1};
  EXPECT_EQ(run_tables(wrapper),
            R"({"current":null,"objects":[["items",{"__id":"items","items":[],)"
            R"("__comments":[{"after":"__self","content":"| __kind |\n|---|\n| x |"}]}]],)"
            R"("errors":[],"displaced":[],"text_block":null,"array_context":false,)"
            R"("table_array_context":["items","items",1],"pending_field":false})");
}

TEST(TableEnd, SecondTableIsReportedAndKeptAsComment) {
  ParseState st(kTable);
  st.current = open_object("stores", std::nullopt, true);
  st.current->comment_anchor = "regions";
  st.table_array_context = TableArrayContext{"stores", "regions", 2};
  EXPECT_EQ(run_tables(st),
            R"({"current":{"__id":"stores","__label":"stores","__kind":"__Object",)"
            R"("__comments":[{"after":"regions","content":"| name | size |\n|------|------|\n| north | 3 |\n| south |"}],"__level":1,"__line":1},)"
            R"("objects":[],"errors":[{"__id":"error_0","__kind":"__ParsingError","type":"extra_table_in_array","field":"regions","object":"[[#stores]]","line":3}],)"
            R"("displaced":[],"text_block":null,"array_context":false,"table_array_context":null,"pending_field":false})");
}

// With no object open, the second table's text goes to the owner's stored object rather
// than being lost, after the array.
TEST(TableEnd, SecondTableWithoutOpenObjectIsKeptOnTheOwner) {
  ParseState st("| a |\n|---|\n| x |\n");
  st.heading_stack.push_back({"items", 2, {}, {}, {}});
  st.objects.put("items", stored(R"({"__id":"items","items":[]})"));
  st.table_array_context = TableArrayContext{"items", "items", 2};
  EXPECT_EQ(run_tables(st),
            R"({"current":null,"objects":[["items",{"__id":"items","items":[],"__comments":[{"after":"items","content":"| a |\n|---|\n| x |"}]}]],)"
            R"("errors":[{"__id":"error_0","__kind":"__ParsingError","type":"extra_table_in_array","field":"items","object":"[[#items]]","line":1}],)"
            R"("displaced":[],"text_block":null,"array_context":false,"table_array_context":null,"pending_field":false})");
}

TEST(TableEnd, TableUnderPrimitiveArrayIsReported) {
  ParseState st("| a |\n|---|\n| x |\n");
  st.current = open_object("o", std::string("K"), true);
  st.current->fields.set("tags", Json::array());
  st.pending_field = PendingField{"o", "tags", 2, "array"};
  EXPECT_EQ(run_tables(st),
            R"({"current":{"__id":"o","__label":"o","__kind":"K","__comments":[{"after":"tags","content":"| a |\n|---|\n| x |"}],"tags":[],"__level":1,"__line":1},)"
            R"("objects":[],"errors":[{"__id":"error_0","__kind":"__ParsingError","type":"table_in_array","field":"tags","object":"[[#o]]","line":1}],)"
            R"("displaced":[],"text_block":null,"array_context":false,"table_array_context":null,"pending_field":false})");
}

// An open "json" or "yaml" field takes the table as text; the open owner holds the field
// (its stored map is only a stand-in until it is finished), a finished owner its map.
TEST(TableEnd, OpenTextFieldTakesTheTable) {
  ParseState st("| a |\n|---|\n");
  st.current = open_object("o", std::nullopt, true);
  st.current->fields.set("cfg", "first");
  st.objects.put("o", stored(R"({"__id":"o"})"));
  st.objects.put("p", stored(R"({"__id":"p","__line":4})"));
  st.pending_field = PendingField{"o", "cfg", 2, "json"};
  std::string got = run_tables(st);
  EXPECT_NE(got.find(R"("cfg":"first\n\n| a |\n|---|")"), std::string::npos) << got;
  EXPECT_NE(got.find(R"("pending_field":true)"), std::string::npos) << got;

  ParseState closed("| a |\n|---|\n");
  closed.objects.put("p", stored(R"({"__id":"p","__line":4})"));
  closed.pending_field = PendingField{"p", "cfg", 2, "yaml"};
  got = run_tables(closed);
  EXPECT_NE(got.find(R"(["p",{"__id":"p","__line":4,"cfg":"| a |\n|---|"}])"), std::string::npos) << got;
}

TEST(TableEnd, TextBlockTakesTheTableAsAPart) {
  ParseState st("|  a  |\n|---|\n| x |\n\n");
  st.text_block = std::vector<std::string>{"Intro"};
  std::string got = run_tables(st);
  EXPECT_NE(got.find(R"("text_block":[2,"|  a  |\n|---|\n| x |"])"), std::string::npos) << got;
}

// An object with no kind, fields or explicit id still keeps a table as a comment.
TEST(TableEnd, BareObjectKeepsTheTable) {
  ParseState st("| a |\n|---|\n| x |\n");
  st.current = open_object("object_abc", std::nullopt, false);
  std::string got = run_tables(st);
  EXPECT_NE(got.find(R"("__comments":[{"after":"__self","content":"| a |\n|---|\n| x |"}])"), std::string::npos)
      << got;
}

// An element whose id is already taken is a repeated id: the earlier object is kept aside
// and reported, whether it came from a heading or from an earlier table.
TEST(TableEnd, RepeatedElementIdIsReported) {
  ParseState st("\n\n| a |\n|---|\n| x |\n| y |\n");
  st.current = open_object("s", std::nullopt, true);
  st.current->fields.set("r", Json::array());
  st.objects.put("s.r.r_0", stored(R"({"__id":"s.r.r_0","__level":3,"__line":9})"));
  st.array_context = ArrayContext{"s", "r", std::string("R"), 2};
  std::string got = run_tables(st);
  const std::string displaced = R"("displaced":[{"__id":"s.r.r_0","__level":3,"__line":9}])";
  const std::string error = R"("errors":[{"__id":"__error_dup_s.r.r_0","__kind":"__ParsingError",)"
                            R"j("type":"duplicate_id","message":"Duplicate ID 's.r.r_0' (first defined on line 9)",)j"
                            R"("object":"[[#s.r.r_0]]","line":5}])";
  EXPECT_NE(got.find(displaced), std::string::npos) << got;
  EXPECT_NE(got.find(error), std::string::npos) << got;

  // A second table filling the same owner and field repeats the element ids of the first.
  const std::string first = "| a |\n|---|\n| x |\n";
  ParseState again(first);
  again.current = open_object("s", std::nullopt, true);
  again.current->fields.set("r", Json::array());
  again.array_context = ArrayContext{"s", "r", std::string("R"), 2};
  run_tables(again);
  // The same state walks a second text.
  const std::string second = "\n\n\n\n| a |\n|---|\n| y |\n";
  again.source = second;
  again.lines = zymc::text::LineTable(second);
  again.array_context = ArrayContext{"s", "r", std::string("R"), 2};
  again.table_array_context.reset();
  got = run_tables(again);
  const std::string repeated = R"j("message":"Duplicate ID 's.r.r_0' (first defined on line 3)","object":"[[#s.r.r_0]]","line":7})j";
  const std::string kept = R"("displaced":[{"__id":"s.r.r_0","__label":"x")";
  const std::string refs = R"("r":["[[#s.r.r_0]]","[[#s.r.r_0]]"])";
  EXPECT_NE(got.find(repeated), std::string::npos) << got;
  EXPECT_NE(got.find(kept), std::string::npos) << got;
  EXPECT_NE(got.find(refs), std::string::npos) << got;
}

// ---- whole documents ----

std::string strip_final_newline(std::string s) {
  while (!s.empty() && s.back() == '\n') s.pop_back();
  return s;
}

// tables_arrays: a table filling an object array (formatted cells, a padded short row, a
// reference list), a second table under the same heading, a table under an array field.
// tables_homes: tables in the text block, under a bare object, under a top-level array
// wrapper (twice), and an element id taken again by a later heading.
class TableDocuments : public ::testing::TestWithParam<const char*> {};

TEST_P(TableDocuments, MatchExpectedJsonInEveryFormat) {
  const std::string name = GetParam();
  const std::string source = read_file(fixture_path("parser/" + name + ".zym.md"));
  for (const char* word : {"minimal", "standard", "full"}) {
    SCOPED_TRACE(name + " " + word);
    ParseOptions options;
    options.format = output_format_from_word(word);
    std::string expected = strip_final_newline(read_file(fixture_path("parser/" + name + "." + word + ".json")));
    EXPECT_EQ(json::dump(parse_document(source, options), true), expected);
  }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, TableDocuments, ::testing::Values("tables_arrays", "tables_homes"));

struct DocCase {
  const char* name;
  const char* source;
  const char* expected;  // compact standard JSON
};

class TableDocumentCase : public ::testing::TestWithParam<DocCase> {};

TEST_P(TableDocumentCase, WholeOutput) {
  const DocCase& c = GetParam();
  ParseOptions options;
  options.format = OutputFormat::Standard;
  EXPECT_EQ(json::dump(parse_document(c.source, options), false), c.expected) << c.source;
}

const DocCase kDocCases[] = {
    // The table's lines belong to the text block that the first heading opens.
    {"FirstThingInDocument", "| a |\n|---|\n| 1 |\n\n# H [[h]]\n- x: 1\n",
     R"([{"__id":"doc_ry4ljv","__kind":"__Document","content":["[[#text_0]]","[[#h]]"]},)"
     R"({"__id":"text_0","__kind":"__TextBlock","content":"| a |\n|---|\n| 1 |","__container":"[[#doc_ry4ljv]]"},)"
     R"({"__id":"h","__label":"H","__kind":"__Object","__container":"[[#doc_ry4ljv]]","x":1,"__types":{"x":"number"},"__level":1}])"},
    // A quoted table is kept once, as part of the quote.
    {"InsideBlockQuote", "# H [[h]]\n- x: 1\n\n> | q |\n> |---|\n> | *e* |\n",
     R"([{"__id":"h","__label":"H","__kind":"__Object","__comments":[{"after":"x","content":"> | q |\n> |---|\n> | *e* |"}],)"
     R"("x":1,"__types":{"x":"number"},"__level":1}])"},
    // Short rows are padded with empty cells (null values); extra cells are dropped.
    {"RaggedRows", "# H [[h]]\n## [[r: [R]]]\n| a | b |\n|---|---|\n| 1 |\n| 2 | 3 | 4 |\n",
     R"([{"__id":"h","__label":"H","__kind":"__Object","r":["[[#h.r.r_0]]","[[#h.r.r_1]]"],"__types":{"r":"array"},)"
     R"("__syntax":{"r":"table"},"__level":1,"__labels":{"r":""}},)"
     R"({"__id":"h.r.r_0","__local_id":"r_0","__kind":"R","__parent":"[[#h]]","__parent_field":"r","a":1,"b":null,"__types":{"a":"number","b":"null"}},)"
     R"({"__id":"h.r.r_1","__local_id":"r_1","__kind":"R","__parent":"[[#h]]","__parent_field":"r","a":2,"b":3,"__types":{"a":"number","b":"number"}}])"},
    // A third table under an array heading no longer belongs to the array: kept after it.
    {"ThirdTableIsAComment", "# H [[h]]\n## [[r: [R]]]\n| a |\n|---|\n| 1 |\n\n| b |\n|---|\n\n| c |\n|---|\n",
     R"([{"__id":"h.r.r_0","__local_id":"r_0","__kind":"R","__parent":"[[#h]]","__parent_field":"r","a":1,"__types":{"a":"number"}},)"
     R"({"__id":"h","__label":"H","__kind":"__Object","__comments":[{"after":"r","content":"| b |\n|---|\n\n| c |\n|---|"}],)"
     R"("r":["[[#h.r.r_0]]"],"__types":{"r":"array"},"__syntax":{"r":"table"},"__level":1,"__labels":{"r":""}},)"
     R"({"__id":"error_0","__kind":"__ParsingError","type":"extra_table_in_array","field":"r","object":"[[#h]]","line":7}])"},
};

INSTANTIATE_TEST_SUITE_P(Cases, TableDocumentCase, ::testing::ValuesIn(kDocCases),
                         [](const ::testing::TestParamInfo<DocCase>& info) { return info.param.name; });

// The full format keeps the cells of a table row, and its header cells, as written where
// the values and names read drop inline marks, escapes or entities; the other formats, and
// cells that read back as written, do not.
TEST(TableCells, FullFormatKeepsCellTextTheValuesDrop) {
  struct Case {
    const char* row;     // the data row of a table with the columns "a" and "b"
    const char* header;  // its header row
    const char* values;  // compact JSON of the element's columns
    const char* cells;    // compact JSON of "__cell_sources", "" when left out
    const char* columns;  // compact JSON of "__column_sources", "" when left out
  };
  const Case cases[] = {
      {"| *x* y | `c` |", "| a | b |", R"({"a":"x y","b":"`c`"})", R"({"a":"*x* y"})", ""},
      {"| \\* &amp; | [l](http://u) |", "| a | b |", R"({"a":"* &","b":"l"})",
       R"j({"a":"\\* &amp;","b":"[l](http://u)"})j", ""},
      {"| <b>h</b> | a \\| b |", "| a | b |", R"({"a":"h","b":"a | b"})", R"({"a":"<b>h</b>","b":"a \\| b"})", ""},
      {"| 1 | plain |", "| **a** | b |", R"({"a":1,"b":"plain"})", "", R"({"a":"**a**"})"},
      // An empty cell (also one a short row lacks) and a cell reading "null" give null alike.
      {"| null | |", "| a | b |", R"({"a":null,"b":null})", R"({"b":""})", ""},
      {"| x |", "| a | b |", R"({"a":"x","b":null})", R"({"b":""})", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    const std::string doc = std::string("# O [[o]]\n\n## [[r: [R]]]\n\n") + c.header + "\n|---|---|\n" + c.row + "\n";
    for (OutputFormat format : {OutputFormat::Standard, OutputFormat::Full}) {
      ParseOptions options;
      options.format = format;
      const Json out = parse_document(doc, options);
      const Json* row = nullptr;
      for (const Json& o : out)
        if (o.value("__kind", "") == "R") row = &o;
      ASSERT_NE(row, nullptr);
      Json values = Json::object();
      for (const char* key : {"a", "b"})
        if (row->contains(key)) values[key] = (*row)[key];
      EXPECT_EQ(json::dump(values, false), c.values);
      const bool full = format == OutputFormat::Full;
      EXPECT_EQ(row->contains("__cell_sources"), full && *c.cells != '\0');
      if (full && *c.cells != '\0') { EXPECT_EQ(json::dump((*row)["__cell_sources"], false), c.cells); }
      EXPECT_EQ(row->contains("__column_sources"), full && *c.columns != '\0');
      if (full && *c.columns != '\0') { EXPECT_EQ(json::dump((*row)["__column_sources"], false), c.columns); }
    }
  }
}

}  // namespace
}  // namespace zymc::parser
