/*
 * Checks the readers that turn the text of a YAML or JSON block into a Json value, or into an
 * empty optional when the text cannot be read. Most YAML cases go through two table helpers, one
 * for texts that must read and one for texts that must fail. Successful reads are mostly compared
 * as compact printed text, so key order and the difference between 1 and 1.0 count. The remaining
 * tests call the readers directly to cover nesting and expansion limits, large input, silence on
 * standard error, the float form and the choice of reader by type name.
 */
#include "parser/embedded.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/json.hpp"

namespace zymc::parser {
namespace {

struct YamlCase {
  std::string yaml;
  std::string json;  // compact printer output
};

// The fatal assertion guards the dereference below it. It leaves only this helper, so the later
// cases of that table are skipped while the calling test goes on.
void check_reads(const std::vector<YamlCase>& cases) {
  for (const YamlCase& c : cases) {
    SCOPED_TRACE("yaml: [" + c.yaml + "]");
    std::optional<Json> v = read_embedded_yaml(c.yaml);
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(json::dump(*v, false), c.json);
  }
}

void check_failures(const std::vector<std::string>& texts) {
  for (const std::string& t : texts) {
    SCOPED_TRACE("yaml: [" + t + "]");
    std::optional<Json> v = read_embedded_yaml(t);
    // The streamed message is evaluated only when the expectation fails, which is exactly when v
    // holds a value, so the dereference never meets an empty optional.
    EXPECT_FALSE(v.has_value()) << json::dump(*v, false);
  }
}

// Keys become strings with their source spelling: the plain keys 1, true and null turn into "1",
// "true" and "null" instead of being typed like values.
TEST(EmbeddedYaml, MappingsKeepDocumentOrder) {
  check_reads({
      {"b: 1\na: 2\nc: 3\n", R"({"b":1,"a":2,"c":3})"},
      {"z:\n  y: [1, 2]\n  x: {q: r}\n", R"({"z":{"y":[1,2],"x":{"q":"r"}}})"},
      {"- a\n- b: 1\n  c: 2\n- [x, y]\n", R"(["a",{"b":1,"c":2},["x","y"]])"},
      {"{}", "{}"},
      {"[]", "[]"},
      {"1: one\ntrue: yes\nnull: n\n", R"({"1":"one","true":"yes","null":"n"})"},
      {"'quoted key': 1\n", R"({"quoted key":1})"},
  });
}

// Leading zeros stay decimal (007 is 7), while 0o17 is octal 15. Uppercase or signed prefixes
// leave a string. Inside brackets 1,5 is two elements, and a trailing comma adds none. Integers
// stay exact up to 18446744073709551615; a longer one becomes a double, and 1e-400 underflows to
// 0.0 and still counts as read.
TEST(EmbeddedYaml, PlainScalarsFollowTheCoreSchema) {
  check_reads({
      {"[null, Null, NULL, ~, ]", R"([null,null,null,null])"},
      {"a:\nb: ~\n", R"({"a":null,"b":null})"},
      {"[true, True, TRUE, false, False, FALSE]", R"([true,true,true,false,false,false])"},
      {"[yes, no, on, off, y, n, tRUE]", R"(["yes","no","on","off","y","n","tRUE"])"},
      {"[0, 12, -7, +3, 007]", R"([0,12,-7,3,7])"},
      {"[0o17, 0x1F, 0xff, 0O17, 0X1F, 0b101, -0x10]",
       R"([15,31,255,"0O17","0X1F","0b101","-0x10"])"},
      {"[1.5, -0.25, 1e3, 1.5E-3, .5, 1., +2.0, 0.0]",
       R"([1.5,-0.25,1000.0,0.0015,0.5,1.0,2.0,0.0])"},
      {"[2001-12-14, 12:30, 1_000, 1,5]", R"(["2001-12-14","12:30","1_000",1,5])"},
      {"9223372036854775807", "9223372036854775807"},
      {"18446744073709551615", "18446744073709551615"},
      {"123456789012345678901234567890", "1.2345678901234568e29"},
      {"1e-400", "0.0"},
      {"plain text with:colon inside\n", R"("plain text with:colon inside")"},
      {"[inf, nan, .infinity, -.5.5]", R"(["inf","nan",".infinity","-.5.5"])"},
  });
}

// Quotes, a block scalar or a string tag switch off the typing of plain scalars, so !!str 12 gives
// "12". An empty block scalar is "" and not null. The sign after the bar decides the final line
// breaks: minus drops them, plus keeps the blank line too.
TEST(EmbeddedYaml, QuotedAndBlockScalarsStayStrings) {
  check_reads({
      {"['1', \"true\", 'null', \"\", '0x10']", R"(["1","true","null","","0x10"])"},
      {"a: |\n  line 1\n  line 2\nb: >\n  folded\n  text\n",
       R"({"a":"line 1\nline 2\n","b":"folded text\n"})"},
      {"k: \"esc\\tx\\u00e9\"\n", "{\"k\":\"esc\\tx\xC3\xA9\"}"},
      {"a: |-\n  stripped\n\nb: |+\n  kept\n\n", R"({"a":"stripped","b":"kept\n\n"})"},
      {"- |\n", R"([""])"},
      {"- |\n- >", R"(["",""])"},
      {"a: >-\n", R"({"a":""})"},
      {"a: 'it''s'\n", R"({"a":"it's"})"},
      {"a: plain\n  continued\n", R"({"a":"plain continued"})"},
      {"[!!str 12, ! 13, !!str true]", R"(["12","13","true"])"},
  });
}

// The alias used as a key needs the blank before its colon, since a colon may be part of an alias
// name.
TEST(EmbeddedYaml, AnchorsAndAliasesExpand) {
  check_reads({
      {"a: &x {k: 1}\nb: *x\n", R"({"a":{"k":1},"b":{"k":1}})"},
      {"- &s 5\n- *s\n", "[5,5]"},
      {"k: &name key\n*name : v\n", R"({"k":"key","key":"v"})"},
  });
}

// The byte order mark is a literal of its own because the following "a" would otherwise be taken
// as another digit of the hex escape.
TEST(EmbeddedYaml, DocumentMarkersAndDirectives) {
  check_reads({
      {"---\na: 1\n...\n", R"({"a":1})"},
      {"%YAML 1.2\n---\n[1]\n", "[1]"},
      {"\xEF\xBB\xBF" "a: 1\n", R"({"a":1})"},
      {"# comment\na: 1 # trailing\n", R"({"a":1})"},
      {"a: 1\r\nb: 2\r\n", R"({"a":1,"b":2})"},
  });
}

// Without content the result is a present null, distinct from the empty optional that reports
// failure.
TEST(EmbeddedYaml, EmptyBlockIsNull) {
  check_reads({
      {"", "null"},
      {"# only a comment\n", "null"},
      {"---\n", "null"},
  });
}

// Keys are compared after unquoting, so a and 'a' collide. Non-finite numbers fail whether written
// as such or reached by overflow: 1e400 fails, although 1e-400 reads as zero.
TEST(EmbeddedYaml, UnreadableBlocksFail) {
  check_failures({
      "a: [1, 2\n",           // unclosed flow sequence
      "a: 1\n b: 2\n  - c\n",  // bad indentation
      "a: 1\na: 2\n",          // repeated key
      "--- 1\n--- 2\n",        // two documents
      "a: 1\n---\nb: 2\n",     // two documents
      "? [1, 2]\n: v\n",       // sequence as a key
      "? {a: 1}\n: v\n",       // mapping as a key
      "x: .inf\n",             // non-finite numbers
      "[-.Inf]",
      "[.nan]",
      "1e400",
      "a: *nope\n",            // alias without anchor
      "&a [*a]",               // alias to the collection that is still open
      "a: 1\n'a': 2\n",        // the same key, once quoted
      "\"unterminated\n",
      "key: \"tab\tok\" extra\n",
  });
}

// Alias chains that multiply the document (each level doubling the last) stop at the
// expansion bound instead of exhausting memory.
TEST(EmbeddedYaml, AliasExpansionIsBounded) {
  // Level i holds 2^(i+1) strings once expanded, so a39 alone would hold 2^40, from only 40 short
  // lines of source.
  std::string yaml = "a0: &a0 [x, x]\n";
  for (int i = 1; i < 40; ++i) {
    yaml += "a" + std::to_string(i) + ": &a" + std::to_string(i) + " [*a" +
            std::to_string(i - 1) + ", *a" + std::to_string(i - 1) + "]\n";
  }
  EXPECT_FALSE(read_embedded_yaml(yaml).has_value());

  // A few levels stay well inside the bound.
  std::string small = "a0: &a0 [x, x]\na1: &a1 [*a0, *a0]\na2: [*a1, *a1]\n";
  std::optional<Json> v = read_embedded_yaml(small);
  ASSERT_TRUE(v.has_value());
  EXPECT_EQ(json::dump((*v)["a2"], false), R"([[["x","x"],["x","x"]],[["x","x"],["x","x"]]])");
}

TEST(EmbeddedYaml, DeepNestingFails) {
  // The brackets balance, so depth is the only reason for this text to fail.
  std::string flow(100000, '[');
  flow += std::string(100000, ']');
  EXPECT_FALSE(read_embedded_yaml(flow).has_value());

  std::string block;
  // Each key sits two blanks deeper than the one before, which makes 2000 nested mappings of
  // otherwise valid YAML.
  for (std::size_t i = 0; i < 2000; ++i) block += std::string(i * 2, ' ') + "k:\n";
  EXPECT_FALSE(read_embedded_yaml(block).has_value());

  std::string shallow = "[[[[[1]]]]]";
  ASSERT_TRUE(read_embedded_yaml(shallow).has_value());
}

TEST(EmbeddedYaml, LargeMappingsKeepEveryKeyInOrder) {
  std::string yaml;
  const int n = 20000;
  // Keys count down, so a reader that sorted them would put k1 first and not k20000.
  for (int i = n; i > 0; --i) yaml += "k" + std::to_string(i) + ": " + std::to_string(i) + "\n";
  std::optional<Json> v = read_embedded_yaml(yaml);
  ASSERT_TRUE(v.has_value());
  ASSERT_EQ(v->size(), static_cast<std::size_t>(n));
  EXPECT_EQ(v->begin().key(), "k20000");
  EXPECT_EQ((*v)["k1"], 1);
}

// One input per kind of failure: a syntax error, a repeated key and a second document. The reads
// must stay between starting the capture and fetching its text.
TEST(EmbeddedYaml, ReaderWritesNothingToStandardError) {
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(read_embedded_yaml("a: [1, 2\n").has_value());
  EXPECT_FALSE(read_embedded_yaml("a: 1\na: 2\n").has_value());
  EXPECT_FALSE(read_embedded_yaml("--- 1\n--- 2\n").has_value());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST(EmbeddedJson, OneValueWithKeyOrderKept) {
  struct Case {
    std::string text;
    std::string json;
  };
  for (const Case& c : std::vector<Case>{
           {"[1, 2]", "[1,2]"},
           {"{\"b\": 1, \"a\": [true, null]}", R"({"b":1,"a":[true,null]})"},
           {" \t\r\n\"s\"\n", R"("s")"},
           {"1.5", "1.5"},
           {"{\"n\": 10}\n", R"({"n":10})"},
       }) {
    SCOPED_TRACE(c.text);
    std::optional<Json> v = read_embedded_json(c.text);
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(json::dump(*v, false), c.json);
  }
  // Some of these, such as {a: 1} and [1,], are readable YAML but not JSON. An empty text fails
  // here, whereas the YAML reader gives null for it.
  for (const std::string& bad : {std::string("[1, 2] x"), std::string(""), std::string("{a: 1}"),
                                 std::string("[1,]"), std::string("1 2"),
                                 std::string("// c\n1"), std::string(10000, '[')}) {
    // Shortened so that the case of 10000 brackets does not flood the trace.
    SCOPED_TRACE(bad.substr(0, 20));
    EXPECT_FALSE(read_embedded_json(bad).has_value());
  }
}

// The form covers plain integers too. It needs a digit on at least one side of the point and,
// after an e, at least one exponent digit; the whole text must match, so a leading blank fails.
TEST(EmbeddedYaml, CoreFloatForm) {
  for (const char* yes : {"0", "-7", "+7", "1.", ".5", "-.5", "1.5e3", "1E-3", "2e+10", "007"}) {
    EXPECT_TRUE(is_yaml_core_float(yes)) << yes;
  }
  for (const char* no : {"", "+", ".", "-.", "e5", "1e", "1e+", "+-1", "1.2.3", "0x1F", ".inf",
                         " 1", "1_000"}) {
    EXPECT_FALSE(is_yaml_core_float(no)) << no;
  }
}

// The same text "a: 1" reads as yaml and fails as json, so the type name alone decides. Names
// match by exact case, and a type such as array has no reader and gives an empty optional.
TEST(Embedded, ReaderChosenByFieldType) {
  ASSERT_TRUE(read_embedded("yaml", "a: 1").has_value());
  EXPECT_EQ(json::dump(*read_embedded("yaml", "a: 1"), false), R"({"a":1})");
  EXPECT_FALSE(read_embedded("json", "a: 1").has_value());
  EXPECT_EQ(json::dump(*read_embedded("json", "[1]"), false), "[1]");
  EXPECT_FALSE(read_embedded("YAML", "a: 1").has_value());
  EXPECT_FALSE(read_embedded("array", "a: 1").has_value());
}

}  // namespace
}  // namespace zymc::parser
