// Value texts of the rebuild writer: field values, reference lists, YAML lines, labels.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/json.hpp"
#include "parser/embedded.hpp"
#include "rebuild/read_back.hpp"
#include "rebuild/values.hpp"

namespace zymc::rebuild {
namespace {

Json parse_json(const std::string& text) {
  auto result = json::parse(text);
  EXPECT_TRUE(result.value.has_value()) << text << ": " << result.error;
  return result.value.value_or(Json());
}

struct ScalarCase {
  std::string value_json;
  bool inside_array;
  std::string expected;
};

TEST(FormatScalar, WritesEachValueKind) {
  const std::vector<ScalarCase> cases = {
      {"null", false, "null"},
      {"true", false, "true"},
      {"false", false, "false"},
      {"-42", false, "-42"},
      {"1.5", false, "1.5"},
      {"2.0", false, "2.0"},
      {R"("")", false, R"("")"},
      {R"("plain text")", false, "plain text"},
      {R"("- item")", false, R"("- item")"},
      {R"("[[#a]]")", false, "[[#a]]"},
      {R"("[[open")", false, R"("[[open")"},
      {R"("a, b")", false, "a, b"},
      {R"("[x")", false, "[x"},
      {R"("a, b")", true, R"("a, b")"},
      {R"("[x")", true, R"("[x")"},
      {R"("[")", true, R"("[")"},
      {R"("b c")", true, R"("b c")"},
      {R"("- say \"hi\"")", false, R"("- say "hi"")"},
      {R"(["a", "b c", 1])", false, R"([a, "b c", 1])"},
      {"[]", false, "[]"},
      {R"(["[[#a]]", "[[#b]]"])", false, "[[[#a]], [[#b]]]"},
      {R"({"k":[1,2]})", false, R"({"k":[1,2]})"},
      {R"(["a", {"k":1}])", false, R"([a, {"k":1}])"},
      // Texts with "#", double quotes or line feeds read back unchanged as they are.
      {R"("issue #4")", false, "issue #4"},
      {R"("say \"hi\" now")", false, R"(say "hi" now)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format_scalar(parse_json(c.value_json), c.inside_array), c.expected)
        << c.value_json << " inside_array=" << c.inside_array;
  }
}

// Texts that would read back as another value, or as another text, are quoted so that
// they keep their type and content.
TEST(FormatScalar, QuotesTextsThatWouldReadBackDifferently) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"42", R"("42")"},
      {"-1.5", R"("-1.5")"},
      {"007", R"("007")"},
      {"true", R"("true")"},
      {"false", R"("false")"},
      {"null", R"("null")"},
      {"[a]", R"("[a]")"},
      {"[]", R"("[]")"},
      {"[[#a]], [[#b]]", R"("[[#a]], [[#b]]")"},
      {" lead", R"(" lead")"},
      {"trail ", R"("trail ")"},
      {"'single'", R"("'single'")"},
      {R"("double")", R"(""double"")"},
      {"|", R"("|")"},
      {"1e5", R"("1e5")"},
      {"0x1F", R"("0x1F")"},
      {"+5", R"("+5")"},
      {"9007199254740992", R"("9007199254740992")"},
  };
  for (const auto& [text, expected] : cases) {
    std::string written = format_scalar(Json(text), false);
    EXPECT_EQ(written, expected) << text;
    Json back = read_scalar(written);
    EXPECT_EQ(back, Json(text)) << text;
  }
}

// Every text, written as an array element, reads back as one item with the same text,
// and the whole array reads back as the same array.
TEST(FormatScalar, ArraysReadBackAsTheSameArray) {
  const std::vector<std::string> arrays = {
      R"(["a", "b c", 1, true, null])",
      R"(["42", "true", "null", "x, y", "[a]", "a]", "[[#a]]", " pad "])",
      R"(["it's", "say \"hi\""])",
      R"([[1, 2], [3]])",
      R"([[], 1])",
      R"([[[1]], "x"])",
      R"(["[[#a]]", "[[#b]]"])",
      R"([["[[#a]]"], 2])",
      R"(["''", "\"\"", ""])",
      // A last text that no quoting writes back: its quote stays open up to the bracket.
      R"(["'\"\"\","])",
      R"(["a", "'\"\"\","])",
      R"(["x, y", "\"'"])",
      R"(["'\"\"\" "])",
      R"(["\"\"'''\"\"\""])",
  };
  for (const auto& text : arrays) {
    Json value = parse_json(text);
    std::string written = format_scalar(value, false);
    EXPECT_EQ(read_scalar(written), value) << text << " written as " << written;
  }
}

TEST(FormatArrayLineElement, ElementsOfMultiLineArraysReadBackAsOneItem) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"("a b")", "a b"},
      {R"("x, y")", R"("x, y")"},
      {R"("42")", R"("42")"},
      {"42", "42"},
      {R"(["a", "b c"])", R"([a, "b c"])"},
      // On a line of its own a text that would open a block ends the field's item.
      {R"("```")", R"("```")"},
      {R"("#")", R"("#")"},
      {R"("- x")", R"("- x")"},
      {R"("1. x")", R"("1. x")"},
      {R"("> q")", R"("> q")"},
  };
  for (const auto& [value_json, expected] : cases) {
    Json value = parse_json(value_json);
    std::string written = format_array_line_element(value, false);
    EXPECT_EQ(written, expected) << value_json;
    EXPECT_TRUE(scans_as_one_item(written)) << written;
    EXPECT_EQ(read_array_item(written), value) << written;
  }
  // The last element may leave a quote open, the closing bracket follows it; before it,
  // the same text is quoted as far as quoting goes.
  const Json open_quote("'\"\"\",");
  EXPECT_EQ(format_array_line_element(open_quote, true), "'\"\"\",");
  EXPECT_FALSE(scans_as_one_item(format_array_line_element(open_quote, false)));
  EXPECT_EQ(format_array_line_element(Json("x, y"), true), R"("x, y")");
}

TEST(JoinComma, JoinsTextsAndBlanksOtherElements) {
  EXPECT_EQ(join_comma(parse_json(R"(["[[#a]]", "[[#b]]"])")), "[[#a]], [[#b]]");
  EXPECT_EQ(join_comma(parse_json(R"(["[[#a]]", 5, "[[#b]]"])")), "[[#a]], , [[#b]]");
  EXPECT_EQ(join_comma(parse_json("[]")), "");
  EXPECT_EQ(join_comma(Json("42")), R"("42")");
  EXPECT_EQ(join_comma(Json(7)), "7");
}

TEST(WriteYamlValue, WritesNestedMapsAndLists) {
  Json server = parse_json(R"({"host": "h", "ports": [80, 443], "tls": null})");
  EXPECT_EQ(write_yaml_value("server", server, 0),
            "server:\n  host: h\n  ports:\n    - 80\n    - 443\n  tls: null\n");
  // Empty lists and maps keep their type: a key alone would read back as null.
  EXPECT_EQ(write_yaml_value("k", parse_json("[]"), 1), "  k: []\n");
  EXPECT_EQ(write_yaml_value("k", parse_json("{}"), 0), "k: {}\n");
  EXPECT_EQ(write_yaml_value("flag", Json(true), 0), "flag: true\n");
  EXPECT_EQ(write_yaml_value("n", Json(1.5), 2), "    n: 1.5\n");
  EXPECT_EQ(write_yaml_value("list", parse_json(R"([[1, "a b"], {"x": 1}, "t"])"), 0),
            "list:\n  - [1, \"a b\"]\n  - {\"x\":1}\n  - t\n");
}

// Plain YAML texts stay plain; texts that a YAML reader would take for another value
// or that break the block are double-quoted with escapes.
TEST(WriteYamlValue, QuotesTextsThatYamlWouldReadDifferently) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"hello world", "hello world"},
      {"2024-01-01", "2024-01-01"},
      {"a-b", "a-b"},
      {"http://x.org/a#b", "http://x.org/a#b"},
      {"true", R"("true")"},
      {"No", "No"},
      {"yes", "yes"},
      {"1_000", "1_000"},
      {"TRUE", R"("TRUE")"},
      {"null", R"("null")"},
      {"~", R"("~")"},
      {"42", R"("42")"},
      {"-1.5e3", R"("-1.5e3")"},
      {"0x1F", R"("0x1F")"},
      {"+12", R"("+12")"},
      {".5", R"(".5")"},
      {"0o17", R"("0o17")"},
      {"-.inf", R"("-.inf")"},
      {".NaN", R"(".NaN")"},
      {".inf", R"(".inf")"},
      {"", R"("")"},
      {" pad", R"(" pad")"},
      {"a: b", R"("a: b")"},
      {"x #y", R"("x #y")"},
      {"- item", R"("- item")"},
      {"[a]", R"("[a]")"},
      {"{a}", R"("{a}")"},
      {"*star", R"("*star")"},
      {"line1\nline2", R"("line1\nline2")"},
      {"say \"hi\"", "say \"hi\""},
      {"'quoted'", R"("'quoted'")"},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(write_yaml_value("k", Json(text), 0), "k: " + expected + "\n") << text;
    EXPECT_EQ(write_yaml_value("k", Json::array({text}), 0), "k:\n  - " + expected + "\n") << text;
  }
  EXPECT_EQ(write_yaml_value("true", Json(1), 0), "\"true\": 1\n");
  EXPECT_EQ(write_yaml_value("a: b", Json(1), 0), "\"a: b\": 1\n");
}

// Whatever the texts hold, the YAML written for a value reads back as that value.
TEST(WriteYamlDocument, ReadsBackAsTheSameValue) {
  const std::vector<std::string> texts = {
      "plain", "true", "False", "NULL", "~", "42", "-7", "+3", "1.5", ".5", "1e3", "0x1F", "0o17",
      ".inf", "-.Inf", ".nan", "yes", "2024-01-01", "1_000", "", " pad", "pad ", "a: b", "a:b",
      "x #y", "#x", "- item", "-", "?", "? x", ":", "---", "...", "{a}", "[a]", "*star", "&a",
      "!tag", "%x", "@x", "`x", "|", ">", "'q'", "\"dq\"", "say \"hi\"", "it's", "line1\nline2",
      "tab\there", "é ü", "x:", "http://a.b/c#d", "a, b", "[[#ref]]"};
  for (const std::string& text : texts) {
    Json map = {{text, text}, {"list", Json::array({text, Json::array({text})})}};
    for (const Json& value : {map, Json::array({text}), Json(text)}) {
      std::string yaml = write_yaml_document(value);
      auto back = parser::read_embedded_yaml(yaml);
      ASSERT_TRUE(back.has_value()) << yaml;
      EXPECT_EQ(*back, value) << yaml;
    }
  }
  for (const Json& value : {parse_json("{}"), parse_json("[]"), parse_json(R"({"a": [], "b": {}, "c": null})"),
                            parse_json(R"([1, 2.5, true, null, {"k": [1]}])")}) {
    std::string yaml = write_yaml_document(value);
    auto back = parser::read_embedded_yaml(yaml);
    ASSERT_TRUE(back.has_value()) << yaml;
    EXPECT_EQ(*back, value) << yaml;
  }
}

TEST(HumanizeKey, CapitalizesEachWord) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"first_name", "First Name"}, {"a__b", "A B"},           {"_x_", "X"},
      {"ALL_CAPS", "ALL CAPS"},     {"straße_nr", "Straße Nr"}, {"ßx", "SSx"},
      {"name", "Name"},             {"", ""},                   {"a\u3000b", "A B"},
      {"élan_vital", "Élan Vital"}, {"9lives", "9lives"},
  };
  for (const auto& [key, expected] : cases) EXPECT_EQ(humanize_key(key), expected) << key;
  EXPECT_EQ(capitalize_word("ßa"), "SSa");
  EXPECT_EQ(capitalize_word("aBC"), "ABC");
}

TEST(RefTargetId, AcceptsOnlyWholeReferenceTexts) {
  EXPECT_EQ(ref_target_id(Json("[[#a]]")), "a");
  EXPECT_EQ(ref_target_id(Json("[[#]]")), "");
  EXPECT_EQ(ref_target_id(Json("[[#ns:a.f]]")), "ns:a.f");
  EXPECT_FALSE(ref_target_id(Json("[[#]")).has_value());
  EXPECT_FALSE(ref_target_id(Json("[[a]]")).has_value());
  EXPECT_FALSE(ref_target_id(Json(5)).has_value());
  EXPECT_FALSE(ref_target_id(Json()).has_value());
}

}  // namespace
}  // namespace zymc::rebuild
