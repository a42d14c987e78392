// Whole documents through parse_document, compared as whole JSON texts.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "json/json.hpp"
#include "parser/parser.hpp"
#include "support/test_support.hpp"

namespace zymc::parser {
namespace {

using zymc::testing::fixture_path;
using zymc::testing::read_file;

std::string parse_text(std::string_view text, OutputFormat format) {
  ParseOptions options;
  options.format = format;
  return json::dump(parse_document(text, options), true);
}

std::string strip_final_newline(std::string s) {
  while (!s.empty() && s.back() == '\n') s.pop_back();
  return s;
}

class DocumentFixture : public ::testing::TestWithParam<const char*> {};

TEST_P(DocumentFixture, MatchesExpectedJsonInEveryFormat) {
  const std::string name = GetParam();
  const std::string source = read_file(fixture_path("parser/" + name + ".zym.md"));
  for (const char* word : {"minimal", "standard", "full"}) {
    SCOPED_TRACE(name + " " + word);
    std::string expected = strip_final_newline(read_file(fixture_path("parser/" + name + "." + word + ".json")));
    EXPECT_EQ(parse_text(source, output_format_from_word(word)), expected);
  }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, DocumentFixture,
                         ::testing::Values("two_lines", "text_blocks", "duplicates", "heading_errors",
                                           "workspace_prose", "headings", "inline_fields", "comments"));

struct InlineCase {
  const char* name;
  const char* source;
  OutputFormat format;
  const char* expected;  // compact JSON
};

class DocumentCase : public ::testing::TestWithParam<InlineCase> {};

TEST_P(DocumentCase, WholeOutput) {
  const InlineCase& c = GetParam();
  ParseOptions options;
  options.format = c.format;
  EXPECT_EQ(json::dump(parse_document(c.source, options), false), c.expected) << c.source;
}

const InlineCase kCases[] = {
    {"Empty", "", OutputFormat::Full, "[]"},
    {"BlankLinesOnly", "\n  \n\t\n", OutputFormat::Full, "[]"},
    {"CommentsOnly", "<!-- a -->\n\n<!-- b -->\n", OutputFormat::Standard, "[]"},
    {"ProseOnly", "Hello\n\nWorld\n", OutputFormat::Full,
     R"([{"__id":"doc_ry4ljv","__kind":"__Document","content":["[[#text_0]]"]},)"
     R"({"__id":"text_0","__kind":"__TextBlock","content":"Hello\n\nWorld","__line":1,"__container":"[[#doc_ry4ljv]]"}])"},
    {"MinimalDropsSystemKindsAndGeneratedIds", "# Plain\n- a: 1\n\n# [[: Kind]]\n- b: 2\n", OutputFormat::Minimal,
     R"([{"a":1},{"__id":"object_ry4ljv","__kind":"Kind","b":2}])"},
    {"KindlessHeadingWithFieldOpensObject", "# Settings\n- depth: 3\n", OutputFormat::Standard,
     R"([{"__id":"settings","__label":"Settings","__kind":"__Object","depth":3,"__types":{"depth":"number"},"__level":1,"__has_explicit_id":false}])"},
    {"ParentGetsChildReference", "## User [[user]]\n- a: 1\n### Address [[address]]\n- city: X\n",
     OutputFormat::Standard,
     R"([{"__id":"user","__label":"User","__kind":"__Object","a":1,"address":"[[#user.address]]","__types":{"a":"number"},"__level":2},)"
     R"({"__id":"user.address","__local_id":"address","__label":"Address","__kind":"__Object","__parent":"[[#user]]","__parent_field":"address","city":"X","__types":{"city":"string"},"__level":3}])"},
    {"SeveralAnnotations", "## X [[a: Item]] [[b: Item]]\n", OutputFormat::Standard,
     R"([{"__id":"a","__label":"X","__kind":"Item","__level":2},)"
     R"({"__id":"error_0","__kind":"__ParsingError","type":"multiple_definitions","definitions":["[[a: Item]]","[[b: Item]]"],"object":"[[#a]]","line":1}])"},
    {"SystemKindSkipsToNextHeading", "## D [[d: __TextBlock]]\n- x: 1\n### Deeper [[deep]]\n- y: 2\n",
     OutputFormat::Standard,
     R"([{"__id":"deep","__label":"Deeper","__kind":"__Object","y":2,"__types":{"y":"number"},"__level":3},)"
     R"({"__id":"d","__kind":"__ParsingError","type":"explicit_system_type","reference":"[[d: __TextBlock]]","line":1}])"},
    // A plain level-2 heading whose section holds an annotated deeper heading opens an
    // object; the deeper heading with nothing below it becomes a text field of it.
    {"AnnotatedDeeperHeadingOpensObject", "## Notes\n\npara\n\n### Detail [[detail]]\n", OutputFormat::Standard,
     R"([{"__id":"notes","__label":"Notes","__kind":"__Object","__comments":[{"after":"__self","content":"para"}],)"
     R"("detail":"","__types":{"detail":"string"},"__syntax":{"detail":"multiline_text"},"__level":2,"__has_explicit_id":false,"__labels":{"detail":"Detail"}}])"},
    {"ReferenceHeadingIsAbsorbedIntoTextBlock", "## Notes\n\npara\n\n### See [[#x]]\n", OutputFormat::Standard,
     R"([{"__id":"doc_ry4ljv","__kind":"__Document","content":["[[#text_0]]"]},)"
     R"({"__id":"text_0","__kind":"__TextBlock","content":"## Notes\n\npara\n\n### See [[#x]]","__container":"[[#doc_ry4ljv]]"},)"
     R"({"__id":"error_0","__kind":"__ParsingError","type":"structured_in_textblock","reference":"[[#x]]","line":5}])"},
    // A child taking a list field's name keeps the field's heading as a comment; the plain
    // heading after it, whose line begins that heading's, is a comment of its own.
    {"PlainHeadingAfterListFieldAChildReplacesStays",
     "# Box [[box]]\n## Tags [[tags: array]]\n## Tags\n## Tags list [[tags]]\n- main: 1\n", OutputFormat::Standard,
     R"([{"__id":"box","__label":"Box","__kind":"__Object","__comments":[{"after":"__self","content":"## Tags [[tags: array]]"},)"
     R"({"after":"__self","content":"## Tags"}],"tags":"[[#box.tags]]","__level":1},)"
     R"({"__id":"box.tags","__local_id":"tags","__label":"Tags list","__kind":"__Object","__parent":"[[#box]]",)"
     R"("__parent_field":"tags","main":1,"__types":{"main":"number"},"__level":2}])"},
    // So is the field's heading given again, though it reads like the kept heading's line.
    {"ListFieldHeadingGivenAgainStaysWhenAChildReplacesTheField",
     "# Box [[box]]\n## Tags [[tags: array]]\n- red\n## Tags [[tags: array]]\n## Tags list [[tags]]\n- main: 1\n",
     OutputFormat::Standard,
     R"([{"__id":"box","__label":"Box","__kind":"__Object","__comments":[{"after":"__self","content":"## Tags [[tags: array]]\n- red"},)"
     R"({"after":"__self","content":"## Tags [[tags: array]]"}],"tags":"[[#box.tags]]","__level":1},)"
     R"({"__id":"box.tags","__local_id":"tags","__label":"Tags list","__kind":"__Object","__parent":"[[#box]]",)"
     R"("__parent_field":"tags","main":1,"__types":{"main":"number"},"__level":2}])"},
    {"SystemKeyItemsStayComments", "## O [[o]]\n- __id: x\n- __kind: __Workspace\n- a: 1\n", OutputFormat::Standard,
     R"([{"__id":"o","__label":"O","__kind":"__Object","__comments":[{"after":"__self","content":"- __id: x\n- __kind: __Workspace"}],)"
     R"("a":1,"__types":{"a":"number"},"__level":2}])"},
    {"RepeatedKeyTakesListBack", "## O [[o]]\n- z: 0\n\ntext\n\n- a: 1\n- b: 2\n- a: 3\n", OutputFormat::Standard,
     R"([{"__id":"o","__label":"O","__kind":"__Object","__comments":[{"after":"z","content":"text"},)"
     R"({"after":"z","content":"- a: 1\n- b: 2\n- a: 3"}],"z":0,"__types":{"z":"number"},"__level":2}])"},
    {"ReferenceColumnsAreUtf16", "## O [[o]]\n- r: \xF0\x9F\x98\x80 [[#a]]\n\n\xC3\xA9 [[#b]]\n", OutputFormat::Full,
     R"([{"__id":"o","__label":"O","__kind":"__Object","__comments":[{"after":"r","content":")" "\xC3\xA9" R"( [[#b]]"}],)"
     R"("r":")" "\xF0\x9F\x98\x80" R"( [[#a]]","__types":{"r":"string"},"__level":2,"__line":1,)"
     R"("__references":[{"target":"#a","type":"hash_local","line":2,"start_col":8,"end_col":14,"raw":"[[#a]]"},)"
     R"({"target":"#b","type":"hash_local","line":4,"start_col":2,"end_col":8,"raw":"[[#b]]"}],)"
     R"("__positions":{"r":{"line":2,"col":2}}}])"},
    {"RescanFindsMultilineTextReferences", "# A [[a]]\n## Body [[body: text]]\nFirst.\n\nSee [[#intro]] here.\n",
     OutputFormat::Full,
     R"([{"__id":"a","__label":"A","__kind":"__Object","body":"First.\n\nSee [[#intro]] here.","__types":{"body":"string"},)"
     R"("__syntax":{"body":"multiline_text"},"__level":1,"__line":1,)"
     R"("__references":[{"target":"#intro","type":"hash_local","line":5,"start_col":4,"end_col":14,"raw":"[[#intro]]"}],)"
     R"("__positions":{"body":{"line":2,"col":8}},"__labels":{"body":"Body"}}])"},
    // References found by the rescan join the field's own list in text order; each
    // repeated line of the text is matched to the next line of the source.
    {"RescanAppendsToFieldReferences", "# A [[a]]\n- r: [[#x]]\n## Body [[body: text]]\nSee [[#y]].\n\nSee [[#y]].\n",
     OutputFormat::Full,
     R"([{"__id":"a","__label":"A","__kind":"__Object","r":"[[#x]]","body":"See [[#y]].\n\nSee [[#y]].",)"
     R"("__types":{"r":"string","body":"string"},"__syntax":{"body":"multiline_text"},"__level":1,"__line":1,)"
     R"("__references":[{"target":"#x","type":"hash_local","line":2,"start_col":5,"end_col":11,"raw":"[[#x]]"},)"
     R"({"target":"#y","type":"hash_local","line":4,"start_col":4,"end_col":10,"raw":"[[#y]]"},)"
     R"({"target":"#y","type":"hash_local","line":6,"start_col":4,"end_col":10,"raw":"[[#y]]"}],)"
     R"("__positions":{"r":{"line":2,"col":2},"body":{"line":3,"col":8}},"__labels":{"body":"Body"}}])"},
};

INSTANTIATE_TEST_SUITE_P(Cases, DocumentCase, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<InlineCase>& info) { return info.param.name; });

TEST(ParseDocument, SameInputSameOutputAcrossThreads) {
  const std::string source = read_file(fixture_path("parser/headings.zym.md"));
  ParseOptions options;
  options.format = OutputFormat::Full;
  const std::string expected = json::dump(parse_document(source, options), false);
  std::vector<std::string> results(4);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < results.size(); ++i)
    threads.emplace_back([&, i] { results[i] = json::dump(parse_document(source, options), false); });
  for (std::thread& t : threads) t.join();
  for (const std::string& r : results) EXPECT_EQ(r, expected);
}

// Leaving the position maps or the reference lists out of the full format changes nothing
// else: the objects are those of the full format without that key.
TEST(ParseDocument, FullFormatWithoutPositionsOrReferences) {
  struct Omission {
    const char* key;
    void (*leave_out)(ParseOptions&);
  };
  const Omission omissions[] = {
      {"__positions", [](ParseOptions& o) { o.positions = false; }},
      {"__references", [](ParseOptions& o) { o.references = false; }},
  };
  std::vector<std::pair<std::string, std::string>> sources;
  for (const char* name : {"headings", "structured_sections", "tables_arrays", "inline_fields", "comments",
                           "text_blocks", "workspace_prose"})
    sources.emplace_back(name, read_file(fixture_path(std::string("parser/") + name + ".zym.md")));
  // References in list items of a field, in prose and in a text field the rescan reads.
  sources.emplace_back("lists", "# A [[a]]\n- tags:\n  - [[#x]]\n  - y\n\n## Notes [[notes: text]]\n\n- one [[#b]]\n"
                                "- two\n\nSee [[#c]] and [[#d]].\n\n# B [[b]]\n\nProse [[#a]].\n");
  for (const Omission& omission : omissions) {
    std::size_t had_key = 0;
    for (const auto& [name, source] : sources) {
      ParseOptions options;
      options.format = OutputFormat::Full;
      Json expected = parse_document(source, options);
      for (Json& o : expected)
        if (json::erase_key_ordered(o, omission.key)) ++had_key;
      omission.leave_out(options);
      EXPECT_EQ(json::dump(parse_document(source, options), false), json::dump(expected, false))
          << name << " without " << omission.key;
    }
    EXPECT_GE(had_key, sources.size()) << omission.key;
  }
}

// The full format keeps a heading's text as written where its label drops inline marks,
// escapes or entities; the other formats, and headings whose label gives them back, do not.
TEST(ParseDocument, FullFormatKeepsHeadingTextItsLabelDrops) {
  struct Case {
    const char* input;
    const char* label;
    const char* source;  // "" when the key is left out
  };
  const Case cases[] = {
      {"# A *b* c\n- x: 1\n", "A b c", "A *b* c"},
      {"# A [link](http://u) &amp; \\* c [[y: T]]\n", "A link & * c", "A [link](http://u) &amp; \\* c [[y: T]]"},
      {"## **B** [[b: K]] ##\n", "B", "**B** [[b: K]]"},
      {"  Set *ext*\nline `two`\n===\n- x: 1\n", "Set extline `two`", "Set *ext*\nline `two`"},
      {"# [[e: T]] _em_\n", "em", "[[e: T]] _em_"},
      {"# A `*c*` [[x: T]]\n", "A `*c*`", ""},
      {"# Plain title [[p: T]]\n", "Plain title", ""},
      {"# [[items: [Item]]]\n## Lamp [[lamp: T]]\n- x: 1\n", "Lamp", "Lamp [[lamp: T]]"},
      {"# Ser[[s [[re: T]]g]]\n", "Ser", "Ser[[s [[re: T]]g]]"},
      {"# A [[a: T]] {#x .y}\n", "A", "A [[a: T]] {#x .y}"},
      {"U [[u: T]]\n===\n- x: 1\n", "U", "U [[u: T]]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    for (OutputFormat format : {OutputFormat::Minimal, OutputFormat::Standard, OutputFormat::Full}) {
      ParseOptions options;
      options.format = format;
      const Json out = parse_document(c.input, options);
      const Json* object = nullptr;
      for (const Json& o : out)
        if (o.contains("__label") || o.value("__kind", "") == "T" || o.value("__kind", "") == "K") object = &o;
      if (format == OutputFormat::Minimal) {
        for (const Json& o : out) EXPECT_FALSE(o.contains("__heading_source"));
        continue;
      }
      ASSERT_NE(object, nullptr);
      EXPECT_EQ(object->value("__label", ""), c.label);
      const bool kept = format == OutputFormat::Full && *c.source != '\0';
      EXPECT_EQ(object->contains("__heading_source"), kept);
      if (kept) { EXPECT_EQ((*object)["__heading_source"], c.source); }
    }
  }
}

// A heading whose text is all attributes keeps them as its source: its label is empty. A
// heading with no text, or only a closing sequence, keeps none.
TEST(ParseDocument, FullFormatKeepsAHeadingOfAttributesAlone) {
  struct Case {
    const char* input;
    const char* source;  // "" when the key is left out
  };
  const Case cases[] = {
      {"# {.x}\n- a: 1\n", "{.x}"},
      {"# {}\n- a:\n", "{}"},
      {"# ##\n- a: 1\n", ""},
      {"#\n- a: 1\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    ParseOptions options;
    options.format = OutputFormat::Full;
    const Json out = parse_document(c.input, options);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_FALSE(out[0].contains("__label"));
    EXPECT_EQ(out[0].contains("__heading_source"), *c.source != '\0');
    if (*c.source != '\0') { EXPECT_EQ(out[0]["__heading_source"], c.source); }
  }
}

// The same for the headings of fields written as headings (lists, maps, embedded blocks,
// texts, object arrays): the owner keeps them by field beside its labels.
TEST(ParseDocument, FullFormatKeepsFieldHeadingTextItsLabelDrops) {
  struct Case {
    const char* input;
    const char* owner;
    const char* field;
    const char* label;
    const char* source;  // "" when the key is left out
  };
  const Case cases[] = {
      {"# O [[o]]\n\n## Item *list* [[e: array]]\n\n- a\n", "o", "e", "Item list", "Item *list* [[e: array]]"},
      {"# O [[o]]\n\n## C *d* [[c: yaml]]\n\n```yaml\nk: 1\n```\n", "o", "c", "C d", "C *d* [[c: yaml]]"},
      {"# O [[o]]\n\n## M &amp; \\* [[m: map]]\n\n- k: v\n", "o", "m", "M & *", "M &amp; \\* [[m: map]]"},
      {"# O [[o]]\n\n## [[t: text]] _T_ ##\n\nSome text.\n", "o", "t", "T", "[[t: text]] _T_"},
      {"# O [[o]]\n\n## [Els](http://u) [[els: [El]]]\n\n### One [[one]]\n- x: 1\n", "o", "els", "Els",
       "[Els](http://u) [[els: [El]]]"},
      {"# O [[o]]\n\n## Plain `*c*` [[p: yaml]]\n\n```yaml\nk: 1\n```\n", "o", "p", "Plain `*c*`", ""},
      // A text field deeper than an object array's heading opens no element of it.
      {"# O [[o]]\n\n## [[els: [El]]]\n\n### [[t: text]][\n", "o", "t", "[", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    for (OutputFormat format : {OutputFormat::Minimal, OutputFormat::Standard, OutputFormat::Full}) {
      ParseOptions options;
      options.format = format;
      const Json out = parse_document(c.input, options);
      const Json* owner = nullptr;
      for (const Json& o : out) {
        EXPECT_FALSE(o.contains("__heading_sources") && format != OutputFormat::Full);
        if (o.value("__id", "") == c.owner || o.value("__local_id", "") == c.owner) owner = &o;
      }
      if (format == OutputFormat::Minimal) continue;
      ASSERT_NE(owner, nullptr);
      EXPECT_EQ((*owner)["__labels"].value(c.field, ""), c.label);
      const bool kept = format == OutputFormat::Full && *c.source != '\0';
      EXPECT_EQ(owner->contains("__heading_sources"), kept);
      if (kept) { EXPECT_EQ((*owner)["__heading_sources"], Json({{c.field, c.source}})); }
    }
  }
}

// Each map of a repeated id keeps the labels and field headings of its own section: the
// later map does not take those of the earlier one.
TEST(ParseDocument, EveryMapOfARepeatedIdKeepsItsOwnFieldLabels) {
  struct Case {
    const char* input;
    std::vector<Json> labels;   // of each map of "r", in order
    std::vector<Json> sources;  // the same for the field headings kept as written (null: none)
  };
  const Case cases[] = {
      {"# [[r]]\n## [[gate]].\n# [[r]]\n## [[gate]]\n", {Json({{"gate", "."}}), Json({{"gate", ""}})},
       {Json(), Json()}},
      {"# [[r]]\n## *A* [[a: text]]\n# [[r]]\n## B [[b: text]]\n# [[r]]\n- c: 1\n",
       {Json({{"a", "A"}}), Json({{"b", "B"}}), Json()},
       {Json({{"a", "*A* [[a: text]]"}}), Json(), Json()}},
      // A later heading of the id that declares an object array outside every object.
      {"# [[r]]\n## *A* [[a: [K]]]\n# [[r: [K]]]\n## B [[a: [K]]]\n",
       {Json({{"a", "A"}}), Json({{"r", ""}, {"a", "B"}})},
       {Json({{"a", "*A* [[a: [K]]]"}}), Json()}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    ParseOptions options;
    options.format = OutputFormat::Full;
    const Json out = parse_document(c.input, options);
    std::vector<Json> labels;
    std::vector<Json> sources;
    for (const Json& o : out) {
      if (o.value("__id", "") != "r") continue;
      labels.push_back(o.contains("__labels") ? o["__labels"] : Json());
      sources.push_back(o.contains("__heading_sources") ? o["__heading_sources"] : Json());
    }
    EXPECT_EQ(labels, c.labels);
    EXPECT_EQ(sources, c.sources);
  }
}

TEST(ParseDocument, SeedChangesGeneratedIdsOnly) {
  ParseOptions options;
  options.seed = 1;
  Json out = parse_document("Text only\n", options);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_NE(out[0]["__id"], "doc_ry4ljv");
  EXPECT_EQ(out[1]["__id"], "text_0");
}

// A heading that leaves its id to be drawn does not take the id of an object read before:
// formatting writes drawn ids out, and the next read draws them again.
TEST(ParseDocument, DrawnIdsSkipIdsAlreadyRead) {
  const Json out = parse_document("# [[object_ry4ljv]]\n- a: 1\n\n# [[]]\n- b: 2\n\n# Next\n- c: 3\n", ParseOptions{});
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0]["__id"], "object_ry4ljv");
  EXPECT_EQ(out[1]["__id"], "object_o2l493");
  EXPECT_EQ(out[2]["__id"], "next");
}

TEST(ParseDocument, HostileInputsNeverCrash) {
  std::vector<std::string> inputs = {
      std::string(5000, '['),
      std::string(3000, '#') + " x",
      "- a: " + std::string(2000, '[') + std::string(2000, ']'),
      std::string(200, '>') + " q",
      "# T [[t]]\n" + std::string(300, ' ') + "- x\n",
      "\xff\xfe# \xc3\n- k: \xe2\x82\n",
      "- k: |\n",
      "# A [[a]]\n- k: v\n  ```\n  code",
  };
  std::string nested;
  for (int i = 0; i < 200; ++i) nested += std::string(static_cast<std::size_t>(i * 2), ' ') + "- item:\n";
  inputs.push_back(nested);
  for (const std::string& input : inputs)
    for (OutputFormat f : {OutputFormat::Minimal, OutputFormat::Full}) {
      ParseOptions options;
      options.format = f;
      EXPECT_TRUE(parse_document(input, options).is_array());
    }
}

}  // namespace
}  // namespace zymc::parser
