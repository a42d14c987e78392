// Inline fields, list ends and comment anchoring, read from the objects of whole documents.
#include <gtest/gtest.h>

#include <string>

#include "json/json.hpp"
#include "parser/parser.hpp"

namespace zymc::parser {
namespace {

Json parse_full(const std::string& source) {
  ParseOptions options;
  options.format = OutputFormat::Full;
  return parse_document(source, options);
}

const Json* find_object(const Json& doc, const std::string& id) {
  for (const Json& o : doc)
    if (o.value("__id", "") == id) return &o;
  return nullptr;
}

std::string compact_or_absent(const Json& object, const char* key) {
  auto it = object.find(key);
  return it == object.end() ? "-" : json::dump(*it, false);
}

struct FieldCase {
  const char* items;  // list items under "## O [[o]]"
  const char* field;
  const char* value;   // compact JSON, "-" when absent
  const char* type;    // compact JSON of the __types entry, "-" when absent
  const char* syntax;  // compact JSON of the __syntax entry, "-" when absent
};

TEST(InlineFields, ValuesTypesAndSyntax) {
  const FieldCase cases[] = {
      {"- count: 42", "count", "42", "\"number\"", "-"},
      {"- name: Zur Rurerari", "name", "\"Zur Rurerari\"", "\"string\"", "-"},
      {"- note:", "note", "null", "\"null\"", "-"},
      {"- note:\n- Some Heading:\n  - sub", "note", "null", "\"null\"", "-"},
      {"- ok: true", "ok", "true", "\"boolean\"", "-"},
      {"- ratio: -1.5", "ratio", "-1.5", "\"number\"", "-"},
      {"- tags: [a, b]", "tags", "[\"a\",\"b\"]", "\"array\"", "\"yaml_array\""},
      {"- tags: [a,\n  b]", "tags", "[\"a\",\"b\"]", "\"array\"", "\"yaml_multiline_array\""},
      {"- refs: [[#a]], [[#b]]", "refs", "[\"[[#a]]\",\"[[#b]]\"]", "\"array\"", "\"comma_refs\""},
      {"- owner: [[#zur]]", "owner", "\"[[#zur]]\"", "\"string\"", "-"},
      {"- notes: |\n    one\n      two", "notes", "\"one\\n  two\"", "\"string\"", "\"yaml_multiline\""},
      // The common indent (three bytes) would cut the ideographic space of the second line
      // in half; the cut moves back to the character's start instead.
      {"- notes: |\n     a\n    \xE3\x80\x80" "b", "notes", "\"a\\n\xE3\x80\x80" "b\"", "\"string\"",
       "\"yaml_multiline\""},
      {"- notes: | text", "notes", "\"| text\"", "\"string\"", "-"},
      // Only the bar right after the key opens a block: further on, "key: |" is text of
      // the value.
      {"- t:[t: |\n  x", "t", "\"[t: | x\"", "\"string\"", "-"},
      {"- e:e: |\n \n", "e", "\"e: |\"", "\"string\"", "-"},
      {"- e:  |\n  e: |\n  x", "e", "\"| e: | x\"", "\"string\"", "-"},
      {"- notes: |\n  - a\n  - b", "notes", "\"- a\\n- b\"", "\"string\"", "\"yaml_multiline\""},
      // A lazy line left of the item's text sets no common indent: the lines above keep
      // theirs alike.
      {"- notes: |\n  - a\n  - b\nr", "notes", "\"- a\\n- b\\nr\"", "\"string\"", "\"yaml_multiline\""},
      {"- notes: |\n    a\n      b\n c", "notes", "\"a\\n  b\\nc\"", "\"string\"", "\"yaml_multiline\""},
      {"- title: first\n  second", "title", "\"first\"", "\"string\"", "-"},
      {"- size: 1e5", "size", "\"1e5\"", "\"string\"", "-"},
      {"- size: '1e5'", "size", "\"1e5\"", "\"string\"", "-"},
      {"- **bold**: yes", "bold", "-", "-", "-"},
      {"- Not A Key: x", "Not A Key", "-", "-", "-"},
      {"- __id: x", "__id", "\"o\"", "-", "-"},
      {"1. first: 1", "first", "-", "-", "-"},
  };
  for (const FieldCase& c : cases) {
    SCOPED_TRACE(c.items);
    Json doc = parse_full(std::string("## O [[o]]\n") + c.items + "\n");
    const Json* o = find_object(doc, "o");
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(compact_or_absent(*o, c.field), c.value);
    Json types = o->value("__types", Json::object());
    Json syntax = o->value("__syntax", Json::object());
    EXPECT_EQ(compact_or_absent(types, c.field), c.type);
    EXPECT_EQ(compact_or_absent(syntax, c.field), c.syntax);
  }
}

struct ErrorCase {
  const char* source;
  const char* errors;  // compact JSON array of the __ParsingError objects
};

std::string errors_of(const Json& doc) {
  Json errors = Json::array();
  for (const Json& o : doc)
    if (o.value("__kind", "") == "__ParsingError") errors.push_back(o);
  return json::dump(errors, false);
}

TEST(ListEnds, Errors) {
  const ErrorCase cases[] = {
      {"## O [[o]]\n- a: 1\n- tags:\n  - x\n  - y\n",
       R"([{"__id":"error_0","__kind":"__ParsingError","type":"nested_subitems","field":"tags","object":"[[#o]]","line":3}])"},
      {"## O [[o]]\n- tags: x\n  - sub\n",
       R"([{"__id":"error_0","__kind":"__ParsingError","type":"block_in_inline_field","field":"tags","object":"[[#o]]","line":3}])"},
      {"## O [[o]]\n- name: Zur\n\n  More text.\n",
       R"([{"__id":"error_0","__kind":"__ParsingError","type":"block_in_inline_field","field":"name","object":"[[#o]]","line":4}])"},
      // A "key:" item takes sub-items or a paragraph for its value; a fence is no part of it.
      {"## O [[o]]\n- code:\n  ```\n  x\n  ```\n",
       R"([{"__id":"error_0","__kind":"__ParsingError","type":"block_in_inline_field","field":"code","object":"[[#o]]","line":3}])"},
      {"## O [[o]]\n- a: 1\n- Title Case: x\n- ok: 1\n",
       R"([{"__id":"error_0","__kind":"__ParsingError","type":"mixed_field_keys","object":"[[#o]]","line":3}])"},
      {"## O [[o]]\n- title: first\n  second\n",
       R"([{"__id":"error_0","__kind":"__ParsingError","type":"wrapped_field_value","field":"title","object":"[[#o]]","line":3}])"},
      {"## O [[o]]\n- size: +5\n",
       R"j([{"__id":"error_0","__kind":"__ParsingError","type":"unsupported_number_format","field":"size","object":"[[#o]]","line":2,)j"
       R"j("hint":"write a plain integer or decimal such as 42 or -1.5 (or quote the value to keep it as text)"}])j"},
      {"## O [[o]]\n- a: 1\n- b: 2\n- a: 3\n", "[]"},
      // The sub-list belongs to the later item, not to the earlier "note:".
      {"## O [[o]]\n- note:\n- Some Heading:\n  - sub\n", "[]"},
      {"## O [[o]]\n- note:\n- text: |\n  - a\n", "[]"},
      {"## O [[o]]\n- __kind: __Workspace\n- a: 1\n", "[]"},
      // A "__" key cannot be written but is a well-formed key: no mixed keys.
      {"## U [[u]]\n- _: 1\n- _x: 2\n- __x: 3\n", "[]"},
      {"## O [[o]]\n- a: 1\n- __x: 3\n- Not A Key: x\n",
       R"([{"__id":"error_0","__kind":"__ParsingError","type":"mixed_field_keys","object":"[[#o]]","line":4}])"},
  };
  for (const ErrorCase& c : cases) EXPECT_EQ(errors_of(parse_full(c.source)), c.errors) << c.source;
}

struct CommentCase {
  const char* body;      // text under "## O [[o]]"
  const char* comments;  // compact JSON of __comments, "-" when absent
};

TEST(Comments, Anchoring) {
  const CommentCase cases[] = {
      {"Intro.\n\n- a: 1\n", R"([{"after":"__self","content":"Intro."}])"},
      {"- a: 1\n- x\n- y\n- b: 1\n", R"([{"after":"a","content":"- x\n\n- y"}])"},
      {"- x\n- y\n", R"([{"after":"__self","content":"- x\n- y"}])"},
      {"- a: 1\n\nA\n\nB\n", R"([{"after":"a","content":"A"},{"after":"a","content":"B"}])"},
      {"- a: 1\n\n> note\n\nafter\n", R"([{"after":"a","content":"> note\n\nafter"}])"},
      {"- a: 1\n\n---\n\n***\n", R"([{"after":"a","content":"---\n\n***"}])"},
      {"- a: 1\n- tags:\n  - x\n\ntext\n", R"([{"after":"a","content":"text"}])"},
      // Blocks kept after a field that its sub-items then take out follow the field before it.
      {"- a: 1\n- tags:\n  - x\n\n    > q\n", R"([{"after":"a","content":"> q"}])"},
      {"- tags:\n  - > q\n", R"([{"after":"__self","content":"> q"}])"},
      {"- a: 1\n- b: 2\n- a: 3\n", R"([{"after":"__self","content":"- a: 1\n- b: 2\n- a: 3"}])"},
      // A key repeated by a block value holding a list makes the list a comment too.
      {"- a:\n- b: 2\n- a: |\n  - x\n", R"([{"after":"__self","content":"- a:\n- b: 2\n- a: |\n  - x"}])"},
      {"- a:\n- b: |\n  + x\n- a:\n", R"([{"after":"__self","content":"- a:\n- b: |\n  + x\n- a:"}])"},
      {"- a:\n\nText\n\n- a: |\n  - x\n", R"([{"after":"a","content":"Text"},{"after":"a","content":"- a: |\n  - x"}])"},
      {"- a: x\n\n  ```\n  code\n  ```\n", R"([{"after":"a","content":"```\ncode\n```"}])"},
      {"- a: 1\n\n### Aside\n\nprose\n", R"([{"after":"a","content":"### Aside\n\nprose"}])"},
      {"- a: 1\n", "-"},
      {"- _: 1\n- _x: 2\n- __x: 3\n", R"([{"after":"_x","content":"- __x: 3"}])"},
      // Item lines flushed by the next field keep the source's order, nesting and text.
      {"- a: 1\n- - y\n- b: 2\n", R"([{"after":"a","content":"- - y"}])"},
      {"- a: 1\n- - - x\n  - z\n- b: 2\n", R"([{"after":"a","content":"- - - x\n  - z"}])"},
      {"- a: 1\n- x\n  - y\n- b: 2\n", R"([{"after":"a","content":"- x\n  - y"}])"},
      {"- a: 1\n-  x\n- b: 2\n", R"([{"after":"a","content":"-  x"}])"},
      // An item running over several lines keeps them as written.
      {"- a: 1\n- x\n  y\n- b: 2\n", R"([{"after":"a","content":"- x\n  y"}])"},
      {"- a: 1\n- x\ny\n- b: 2\n", R"([{"after":"a","content":"- x\ny"}])"},
      // An ordered list counts on after a nested list.
      {"- a: 1\n- 5. a\n     - b\n  6. c\n- b: 2\n", R"([{"after":"a","content":"- 5. a\n     - b\n  6. c"}])"},
      // A heading inside an item is text of the item: it does not end the section around it.
      {"- a: 1\n\n### Aside\n\n- # inner\n\nprose\n", R"([{"after":"a","content":"### Aside\n\n- # inner\n\nprose"}])"},
      // White space that Markdown does not take as a blank stays before a field-like text.
      {"- a: 1\n\n\v- b:\n", R"([{"after":"a","content":"\u000b- b:"}])"},
      // A paragraph after a nested list, inside a list kept as source, is kept once.
      {"- :\n  - d\n\n  t\n-\n", R"([{"after":"__self","content":"- :\n  - d\n\n  t\n-"}])"},
      // A later item further left keeps its continuation lines inside it.
      {" -\n-\n  y\n", R"([{"after":"__self","content":"-\n-\n  y"}])"},
      // A lazy line of four blanks keeps them: with three it would open a block.
      {" -   e\n    <!--\n", R"([{"after":"__self","content":"-   e\n    <!--"}])"},
      {"   - a\n    - b\n", R"([{"after":"__self","content":"- a\n    - b"}])"},
      // Blocks inside a block value are lines of the value, not comments besides.
      {"- a: |\n  > quoted\n", "-"},
      {"- a: |\n  + x\n\n  after\n", "-"},
      {"- a: |\n  - x\n    - y\n", "-"},
      // Fenced code that opens an item keeps its lines at the item's content column, and
      // text after it stays on a line of its own; indented code stays as written.
      {"- a: 1\n-     code\n  more\n- b: 2\n", R"([{"after":"a","content":"-     code\n  more"}])"},
      {"- a: 1\n- ```\n  code\n  ```\n  more\n- b: 2\n", R"([{"after":"a","content":"- ```\n  code\n  ```\n  more"}])"},
      // After a child object, blocks that follow a comment kept after the last field stay
      // after that field.
      {"- a: 1\n### [[c:]]\n### [[l: array]]\n]\n- t:\n",
       R"([{"after":"l","content":"]"},{"after":"l","content":"- t:"}])"},
      {"- a: 1\n### [[c:]]\n### [[l: array]]\np\n#### Aside\n",
       R"([{"after":"l","content":"p"},{"after":"l","content":"#### Aside"}])"},
      // A plain heading after a child that followed a text field stays after the child.
      {"### [[c:]]\n### [[t]]\n### [[d:]]\n###\n", R"([{"after":"d","content":"###"}])"},
      // Blocks after the block of a yaml or json field follow that field, in the open object
      // and in one a child finished.
      {"- a: 1\n### [[y: yaml]]\n```yaml\nk: 1\n```\np\n- a: 2\n",
       R"([{"after":"y","content":"p"},{"after":"y","content":"- a: 2"}])"},
      {"### [[c:]]\n### [[j: json]]\n```json\n{}\n```\n- t:\n", R"([{"after":"j","content":"- t:"}])"},
      // So do blocks after the table that filled an object array of such an object, a second
      // table there, and blocks after such a table in the open object.
      {"### [[c:]]\n### [[a: [T]]]\n| n |\n|---|\n| 1 |\n- t:\n", R"([{"after":"a","content":"- t:"}])"},
      {"### [[c:]]\n### [[a: [T]]]\n| n |\n|---|\n| 1 |\n\n| m |\n|---|\n| 2 |\n",
       R"([{"after":"a","content":"| m |\n|---|\n| 2 |"}])"},
      {"- k: 1\n### [[a: [T]]]\n| n |\n|---|\n| 1 |\n\npara\n", R"([{"after":"a","content":"para"}])"},
      // An item nested in an empty item keeps the blanks after its marker, also when it
      // starts a line of its own (its start is then its parent's text column).
      {"- a: 1\n- 0.  o\n- b: 2\n", R"([{"after":"a","content":"- 0.  o"}])"},
      {"- a: 1\n-\n   0.  o\n- b: 2\n", R"([{"after":"a","content":"-\n   0.  o"}])"},
      // Blocks under the heading of an object array without elements follow the array.
      {"- a: 1\n### [[l: [T]]]\nintro\n", R"([{"after":"l","content":"intro"}])"},
      // Item lines there are kept too (they were dropped), and field lines stay fields.
      {"- a: 1\n### [[l: [T]]]\n- x\n-\n- b: 2\n", R"([{"after":"l","content":"- x\n\n-"}])"},
      // The source of an item kept whole loses the blanks before its marker on every line,
      // so that its paragraph stays no code.
      {" - k\n\n      r\n:\n- e: 1\n", R"([{"after":"__self","content":"- k\n\n     r\n:"}])"},
      // An item whose text runs over a lazy line before its nested list keeps its lines.
      {"- d:: |\nt\n  - d\n- a: 1\n", R"([{"after":"__self","content":"- d:: |\nt\n  - d"}])"},
      // Blocks after an item's nested list make the item's line its source, once, also when
      // a field line follows.
      {"- a: 1\n-\n  - b\n\n  more\n- c: 3\n", R"([{"after":"a","content":"-\n  - b\n\n  more"}])"},
      {"- a: 1\n- 0.\n\n      ]\n- c: 3\n", R"([{"after":"a","content":"- 0.\n\n      ]"}])"},
  };
  for (const CommentCase& c : cases) {
    Json doc = parse_full(std::string("## O [[o]]\n") + c.body);
    const Json* o = find_object(doc, "o");
    ASSERT_NE(o, nullptr) << c.body;
    EXPECT_EQ(compact_or_absent(*o, "__comments"), c.comments) << c.body;
  }
}

struct ReferenceCase {
  const char* body;
  const char* references;  // compact JSON of __references, "-" when absent
};

TEST(References, ColumnsCountUtf16FromTheSourceLine) {
  const ReferenceCase cases[] = {
      {"- owner: [[#zur]]\n",
       R"([{"target":"#zur","type":"hash_local","line":2,"start_col":9,"end_col":17,"raw":"[[#zur]]"}])"},
      {"- d: \xC3\xA9 [[#x]]\n",
       R"([{"target":"#x","type":"hash_local","line":2,"start_col":7,"end_col":13,"raw":"[[#x]]"}])"},
      {"- refs: [[#a]], [[#ns:b]]\n",
       R"([{"target":"#a","type":"hash_local","line":2,"start_col":8,"end_col":14,"raw":"[[#a]]"},)"
       R"({"target":"#ns:b","type":"namespace","line":2,"start_col":16,"end_col":25,"raw":"[[#ns:b]]"}])"},
      {"- t: [x, [[#a]]]\n",
       R"([{"target":"#a","type":"hash_local","line":2,"start_col":9,"end_col":15,"raw":"[[#a]]"}])"},
      {"\xF0\x9F\x98\x80 text\n  and [[#a/b]] on the second line\n",
       R"([{"target":"#a/b","type":"crossfile","line":3,"start_col":6,"end_col":14,"raw":"[[#a/b]]"}])"},
      {"See `[[#code]]` and [[note]].\n", "-"},
  };
  for (const ReferenceCase& c : cases) {
    Json doc = parse_full(std::string("## O [[o]]\n") + c.body);
    const Json* o = find_object(doc, "o");
    ASSERT_NE(o, nullptr) << c.body;
    EXPECT_EQ(compact_or_absent(*o, "__references"), c.references) << c.body;
  }
}

}  // namespace
}  // namespace zymc::parser
