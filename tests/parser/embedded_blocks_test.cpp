// Code blocks under heading fields: embedded YAML and JSON become the field's value, a
// block that cannot be read stays as its fenced text, and blocks elsewhere in an object
// are kept as comments.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "parser/document_lookup.hpp"

namespace zymc::parser {
namespace {

using test::error_texts;
using test::object_text;
using test::parse_as;

struct BlockCase {
  const char* name;
  const char* source;
  const char* id;
  const char* object;  // whole standard output of that object, compact
};

class EmbeddedBlockCase : public ::testing::TestWithParam<BlockCase> {};

TEST_P(EmbeddedBlockCase, ObjectWithoutErrors) {
  const BlockCase& c = GetParam();
  Json doc = parse_as(c.source);
  EXPECT_EQ(object_text(doc, c.id), c.object) << c.source;
  EXPECT_TRUE(error_texts(doc).empty()) << c.source;
}

const BlockCase kCases[] = {
    {"JsonArray", "# A [[a: T]]\n## [[cfg: json]]\n```json\n[1, 2]\n```\n", "a",
     R"({"__id":"a","__label":"A","__kind":"T","cfg":[1,2],"__syntax":{"cfg":"json_object"},"__level":1,"__labels":{"cfg":""}})"},
    // Trailing text makes the JSON unreadable: the field keeps the block as written, as
    // text under its syntax word (so that formatting writes its heading back), without an
    // error.
    {"UnreadableJson", "# A [[a: T]]\n## [[cfg: json]]\n```json\n[1, 2] x\n```\n", "a",
     R"({"__id":"a","__label":"A","__kind":"T","cfg":"```json\n[1, 2] x\n```","__types":{"cfg":"string"},)"
     R"("__syntax":{"cfg":"json_object"},"__level":1,"__labels":{"cfg":""}})"},
    // The declared type picks the reader, not the info string; only the first block is
    // read, a second one is a comment of the object, kept after the field.
    {"YamlByDeclaredType", "# A [[a: T]]\n## Conf [[cfg: yaml]]\n```json\na: 1\nb: [yes, 0x1F, ~]\n```\n```\nsecond\n```\n", "a",
     R"({"__id":"a","__label":"A","__kind":"T","__comments":[{"after":"cfg","content":"```\nsecond\n```"}],)"
     R"("cfg":{"a":1,"b":["yes",31,null]},"__syntax":{"cfg":"yaml_object"},"__level":1,"__labels":{"cfg":"Conf"}})"},
    {"YamlSequence", "# A [[a]]\n## [[cfg: yaml]]\n```yaml\n- a\n- b: c\n```\n", "a",
     R"({"__id":"a","__label":"A","__kind":"__Object","cfg":["a",{"b":"c"}],"__syntax":{"cfg":"yaml_object"},"__level":1,"__labels":{"cfg":""}})"},
    {"UnreadableYaml", "# A [[a]]\n## [[cfg: yaml]]\n```yaml\nx: [1\n```\n", "a",
     R"({"__id":"a","__label":"A","__kind":"__Object","cfg":"```yaml\nx: [1\n```","__types":{"cfg":"string"},)"
     R"("__syntax":{"cfg":"yaml_object"},"__level":1,"__labels":{"cfg":""}})"},
    // Prose before the block makes the section text: both are kept, as written.
    {"ProseBeforeBlock", "# A [[a]]\n## [[cfg: json]]\nSee below.\n\n```json\n{\"x\": 1}\n```\n", "a",
     R"({"__id":"a","__label":"A","__kind":"__Object","cfg":"See below.\n\n```json\n{\"x\": 1}\n```",)"
     R"("__types":{"cfg":"string"},"__syntax":{"cfg":"json_object"},"__level":1,"__labels":{"cfg":""}})"},
    // The prose keeps its source: its indented continuation line stays indented (without
    // it, ":" over "-" would read back as a heading), for a stored owner as well (without
    // a block, the section is a text).
    {"ProseKeepsItsSource", "# A [[a]]\n## [[cfg: yaml]]\nNote:\n    -\n\n```yaml\nx: [1\n```\n", "a",
     R"({"__id":"a","__label":"A","__kind":"__Object","cfg":"Note:\n    -\n\n```yaml\nx: [1\n```",)"
     R"("__types":{"cfg":"string"},"__syntax":{"cfg":"yaml_object"},"__level":1,"__labels":{"cfg":""}})"},
    {"ProseOfStoredOwnerKeepsItsSource", "# A [[a]]\n## B [[b]]\n- k: v\n## [[cfg: json]]\n:\n    -\n", "a",
     R"({"__id":"a","__label":"A","__kind":"__Object","b":"[[#a.b]]","cfg":":\n    -","__types":{"cfg":"string"},)"
     R"("__syntax":{"cfg":"multiline_text"},"__level":1,"__labels":{"cfg":""}})"},
    // A json field of an element object: the element receives the value, key order kept.
    {"JsonOfElement", "# [[items: [Item]]]\n## Lamp [[lamp]]\n### [[cfg: json]]\n```json\n{\"b\": 1, \"a\": [true, null]}\n```\n",
     "items.lamp",
     R"({"__id":"items.lamp","__local_id":"lamp","__label":"Lamp","__kind":"Item","__parent":"[[#items]]","__parent_field":"items",)"
     R"("cfg":{"b":1,"a":[true,null]},"__syntax":{"cfg":"json_object"},"__labels":{"cfg":""}})"},
    // The owner is stored (its child object was open): the value goes into its map.
    {"JsonOfStoredOwner", "# A [[a]]\n## B [[b]]\n- k: v\n## [[cfg: json]]\n```\n{\"x\": 1.5}\n```\n", "a",
     R"({"__id":"a","__label":"A","__kind":"__Object","b":"[[#a.b]]","cfg":{"x":1.5},"__syntax":{"cfg":"json_object"},)"
     R"("__level":1,"__labels":{"cfg":""}})"},
    // A block beside an array's list stays with the object after the field; the field
    // stays open for the list.
    {"BlockUnderArrayField", "# A [[a: T]]\n## [[tags: array]]\n```\ncode\n```\n- x\n", "a",
     R"({"__id":"a","__label":"A","__kind":"T","__comments":[{"after":"tags","content":"```\ncode\n```"}],"tags":["x"],)"
     R"("__syntax":{"tags":"markdown_list"},"__level":1,"__labels":{"tags":""}})"},
    // A block before the first field of an object without kind or annotation is kept.
    {"BlockBeforeFirstField", "# Settings\n```\ncode\n```\n- depth: 3\n", "settings",
     R"({"__id":"settings","__label":"Settings","__kind":"__Object","__comments":[{"after":"__self","content":"```\ncode\n```"}],)"
     R"("depth":3,"__types":{"depth":"number"},"__level":1,"__has_explicit_id":false})"},
};

INSTANTIATE_TEST_SUITE_P(Cases, EmbeddedBlockCase, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<BlockCase>& info) { return info.param.name; });

// The full format keeps the lines of a block read as data as written (a value loses its
// comments and the spelling of its scalars): without fences, indentation or blank lines at
// the end, NUL bytes as they stand. The other formats keep nothing of them.
TEST(EmbeddedBlockLines, FullFormatKeepsThemAsWritten) {
  using namespace std::string_literals;
  struct Case {
    const char* name;
    std::string source;
    std::string lines;
  };
  const Case cases[] = {
      {"a comment alone", "# [[o]]\n## [[y: yaml]]\n```\n#b\n```\n", "#b\n"},
      {"a fence left open, blank lines at the end", "# [[o]]\n## [[y: yaml]]\n```yaml\na: 07 # c\n\n  \n", "a: 07 # c\n"},
      {"tildes around a line of backticks", "# [[o]]\n## [[y: yaml]]\n~~~~\n- 0x1F\n- '```'\n~~~~\n", "- 0x1F\n- '```'\n"},
      {"an indented block", "# [[o]]\n## [[y: yaml]]\n\n    # c\n    a:\n\t- b\n", "# c\na:\n- b\n"},
      {"a json block", "# [[o]]\n## [[y: json]]\n```json\r\n{\"a\": 1.50}\r\n```\r\n", "{\"a\": 1.50}\n"},
      {"a NUL byte", "# [[o]]\n## [[y: yaml]]\n```\n\0\n```\n"s, "\0\n"s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Json full = parse_as(c.source, OutputFormat::Full);
    const Json* object = nullptr;
    for (const Json& o : full)
      if (o.contains("__id") && o["__id"] == "o") object = &o;
    ASSERT_NE(object, nullptr);
    ASSERT_TRUE(object->contains("__value_sources")) << json::dump(*object, false);
    EXPECT_EQ((*object)["__value_sources"]["y"], c.lines);
    EXPECT_EQ(object_text(parse_as(c.source), "o").find("__value_sources"), std::string::npos);
  }
}

// Blocks read ahead on other threads give the document they give when read in the walk:
// under their own field type, under the other type (labelled json in a yaml field,
// labelled yaml in a json field, where it does not read), under a field that takes text, unreadable, and inside a list item; jobs run
// in reverse order to show that nothing depends on the order of the reads.
TEST(EmbeddedAhead, SameDocumentAsReadingInTheWalk) {
  std::string text;
  for (int i = 0; i < 6; ++i) {
    const std::string n = std::to_string(i);
    text += "# O" + n + " [[o" + n + "]]\n## [[y: yaml]]\n```yaml\nk: " + n + "\nlist: [a, 0x1F]\n```\n";
    text += "## [[j: json]]\n```json\n{\"n\": " + n + "}\n```\n";
    text += "## [[swapped: yaml]]\n```json\n{\"a\": [1, 2]}\n```\n";
    text += "## [[read_as_json: json]]\n```yaml\nk: 1\n```\n";
    text += "## [[bad: json]]\n```json\n{oops\n```\n";
    text += "## [[notes: array]]\n```yaml\nplain: text\n```\n- x\n";
    text += "- item\n\n  ```yaml\n  in: item\n  ```\n";
  }
  const json::ParallelRun reversed = [](std::size_t count, const std::function<void(std::size_t)>& job) {
    for (std::size_t i = count; i-- > 0;) job(i);
  };
  for (OutputFormat format : {OutputFormat::Minimal, OutputFormat::Standard, OutputFormat::Full}) {
    ParseOptions options;
    options.format = format;
    const std::string walked = json::dump(parse_document(text, options), false);
    options.parallel = &reversed;
    EXPECT_EQ(json::dump(parse_document(text, options), false), walked);
  }
  ParseOptions options;
  options.parallel = &reversed;
  EXPECT_EQ(object_text(parse_document(text, options), "o5").find(R"("y":{"k":5,"list":["a",31]})") != std::string::npos, true);
}

}  // namespace
}  // namespace zymc::parser
