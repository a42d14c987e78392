/*
 * Checks how the text of a value becomes JSON, a type name and an optional hint about its number
 * format. Most tests are tables run through check_cases, which parses the text and compares all
 * three results. The rest call the pieces directly: the item splitter, the reader for one array
 * item, the number readers and the check for numbers that print differently. The last test feeds
 * very deep nesting to show that recursion stops at kMaxInlineArrayDepth.
 */
#include "parser/value_parser.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/json.hpp"

namespace zymc::parser {
namespace {

enum class Hint { None, Plain, Magnitude };

struct ValueCase {
  std::string text;
  std::string json;  // compact printer output of the value
  std::string type;
  Hint hint;
};

// Turns an unknown hint into its own text, so a failed comparison shows what came back. The
// overload below gives the same words for the expected side.
std::string hint_name(const std::optional<std::string>& hint) {
  if (!hint) return "none";
  if (*hint == kPlainHint) return "plain";
  if (*hint == kMagnitudeHint) return "magnitude";
  return "other: " + *hint;
}

std::string hint_name(Hint h) {
  switch (h) {
    case Hint::None: return "none";
    case Hint::Plain: return "plain";
    case Hint::Magnitude: return "magnitude";
  }
  return "";
}

// Compares printed JSON, which keeps 1 and 1.0 apart. The hint is checked twice, since
// number_format_hint on the raw text must agree with the full parse, for quoted texts and arrays
// too.
void check_cases(const std::vector<ValueCase>& cases) {
  for (const ValueCase& c : cases) {
    SCOPED_TRACE("text: [" + c.text + "]");
    ScalarValue v = parse_scalar_value(c.text);
    EXPECT_EQ(json::dump(v.value, false), c.json);
    EXPECT_EQ(v.type, c.type);
    EXPECT_EQ(hint_name(v.hint), hint_name(c.hint));
    EXPECT_EQ(hint_name(number_format_hint(c.text)), hint_name(c.hint));
  }
}

TEST(ValueParser, NullsBooleansAndPlainStrings) {
  check_cases({
      {"", "null", "null", Hint::None},
      {"   ", "null", "null", Hint::None},
      {"\t\u00a0\u3000", "null", "null", Hint::None},
      {"null", "null", "null", Hint::None},
      {"Null", "\"Null\"", "string", Hint::None},
      {"NULL", "\"NULL\"", "string", Hint::None},
      {" true ", "true", "boolean", Hint::None},
      {"false", "false", "boolean", Hint::None},
      {"True", "\"True\"", "string", Hint::None},
      {"Zur Rurerari", "\"Zur Rurerari\"", "string", Hint::None},
      {"  padded text  ", "\"padded text\"", "string", Hint::None},
      {"yes", "\"yes\"", "string", Hint::None},
      // Ill-formed UTF-8 stays a string; the printer writes U+FFFD for it.
      {"\xFF", "\"\xEF\xBF\xBD\"", "string", Hint::None},
  });
}

// A text without a point becomes an integer, so "-0" loses its sign, while "-0.0" is a double and
// keeps it. The limits are inclusive: 9007199254740991 is 2^53 - 1, and 0.0001 is the smallest
// size accepted apart from zero.
TEST(ValueParser, Numbers) {
  check_cases({
      {"42", "42", "number", Hint::None},
      {"-1.5", "-1.5", "number", Hint::None},
      {"007", "7", "number", Hint::None},
      {"-0", "0", "number", Hint::None},
      {"1.0", "1.0", "number", Hint::None},
      {"0.0", "0.0", "number", Hint::None},
      {"-0.0", "-0.0", "number", Hint::None},
      {"0.0001", "0.0001", "number", Hint::None},
      {"-0.0001", "-0.0001", "number", Hint::None},
      {"9007199254740991", "9007199254740991", "number", Hint::None},
      {"-9007199254740991", "-9007199254740991", "number", Hint::None},
      {"9007199254740991.0", "9007199254740991.0", "number", Hint::None},
      {" 12 ", "12", "number", Hint::None},
  });
}

// Each text is a well-formed decimal just or far outside those limits. The 400-digit cases
// overflow a double or underflow to zero, so the converted value alone is not enough: the tiny one
// would look like "0.0", which is a valid number.
TEST(ValueParser, NumbersOutOfRangeStayStringsWithTheMagnitudeHint) {
  check_cases({
      {"9007199254740992", "\"9007199254740992\"", "string", Hint::Magnitude},
      {"-9007199254740992", "\"-9007199254740992\"", "string", Hint::Magnitude},
      {"99999999999999999999", "\"99999999999999999999\"", "string", Hint::Magnitude},
      {"0.00001", "\"0.00001\"", "string", Hint::Magnitude},
      {"9007199254740993.5", "\"9007199254740993.5\"", "string", Hint::Magnitude},
      {"1" + std::string(400, '0') + ".5", "\"1" + std::string(400, '0') + ".5\"", "string",
       Hint::Magnitude},
      {"0." + std::string(400, '0') + "1", "\"0." + std::string(400, '0') + "1\"", "string",
       Hint::Magnitude},
  });
}

TEST(ValueParser, RefusedNumberFormsGetThePlainHint) {
  std::vector<ValueCase> cases;
  for (const char* text : {"+5", ".5", "5.", "-.5", "1_000", "1_000.5", "0x1F", "0b101", "0o17",
                           "-0x10", "1e5", "1.5E+10", ".5e3", "+1.5", "0X1f", "1E-3", "-2e10",
                           "+.5", "1__0"}) {
    cases.push_back({text, "\"" + std::string(text) + "\"", "string", Hint::Plain});
  }
  check_cases(cases);
}

// The hint needs the whole text to be a complete number form: "0x1F" gets it, but "0x" has no
// digits and "0x1_F" has an underscore among the hex digits.
TEST(ValueParser, NumberLikeTextsWithoutHint) {
  std::vector<ValueCase> cases;
  for (const char* text : {"1.2.3", "1e", "e5", "0x", "0xZZ", "1-2", "--5", "abc", "12abc",
                           "+", "-", "1e+", "_1", "1._5.", "1e5x", "1.2e3.4", "0x1_F", "1 000",
                           "+-5", "0b"}) {
    cases.push_back({text, "\"" + std::string(text) + "\"", "string", Hint::None});
  }
  check_cases(cases);
}

// Quotes count only as a matching pair around the whole text. Nothing inside is unescaped, so a
// doubled quote stays doubled and a backslash stays a backslash.
TEST(ValueParser, QuotedStrings) {
  check_cases({
      {"'0x10'", "\"0x10\"", "string", Hint::None},
      {"'1e5'", "\"1e5\"", "string", Hint::None},
      {"\"42\"", "\"42\"", "string", Hint::None},
      {"''", "\"\"", "string", Hint::None},
      {"'it''s'", "\"it''s\"", "string", Hint::None},
      {"'abc", "\"'abc\"", "string", Hint::None},
      {"'mixed\"", "\"'mixed\\\"\"", "string", Hint::None},
      {"'  keep  blanks '", "\"  keep  blanks \"", "string", Hint::None},
      {"\"a\\nb\"", "\"a\\\\nb\"", "string", Hint::None},
      {"'", "\"'\"", "string", Hint::None},
      {"'true'", "\"true\"", "string", Hint::None},
  });
}

// The separator is exactly "]], [[" with one blank. Splitting takes those brackets away and each
// piece gets them back, so "[[#b]] tail" as the last piece becomes "[[#b]] tail]]". A text opening
// with three brackets is an inline array of references instead.
TEST(ValueParser, ReferencesAndRefArrays) {
  check_cases({
      {"[[#a]], [[#b]]", "[\"[[#a]]\",\"[[#b]]\"]", "ref_array", Hint::None},
      {"[[#a]], [[#b]], [[#c]]", "[\"[[#a]]\",\"[[#b]]\",\"[[#c]]\"]", "ref_array", Hint::None},
      {"[[#a]],[[#b]]", "\"[[#a]],[[#b]]\"", "string", Hint::None},
      {"[[#a]],  [[#b]]", "\"[[#a]],  [[#b]]\"", "string", Hint::None},
      {"[[#a]]", "\"[[#a]]\"", "string", Hint::None},
      {"[[#a]], [[#b]] tail", "[\"[[#a]]\",\"[[#b]] tail]]\"]", "ref_array", Hint::None},
      {"[[#a]], [[ #b ]]", "[\"[[#a]]\",\"[[#b ]]\"]", "ref_array", Hint::None},
      {"[[#a]], [[#b]], [[#c", "[\"[[#a]]\",\"[[#b]]\",\"[[#c]]\"]", "ref_array", Hint::None},
      // A middle piece keeps the brackets the separator took, even when it ends with more.
      {"[[#a]], [[#b]]]], [[#c]]", "[\"[[#a]]\",\"[[#b]]]]\",\"[[#c]]\"]", "ref_array", Hint::None},
      {"[[[#a]], [[#b]]]", "[\"[[#a]]\",\"[[#b]]\"]", "array", Hint::None},
      {"[[]]", "\"[[]]\"", "string", Hint::None},
      {"[[1,2],[3]]", "\"[[1,2],[3]]\"", "string", Hint::None},
  });
}

// Empty items are dropped, but a quoted empty string is kept. The blank in "[ [1,2], [3] ]"
// matters: without it the text opens with "[[" and stays a string. Refused numbers inside an array
// leave it without a hint.
TEST(ValueParser, InlineArrays) {
  check_cases({
      {"[a, b]", "[\"a\",\"b\"]", "array", Hint::None},
      {"[1, 'a,b', [2, 3], true, x]", "[1,\"a,b\",[2,3],true,\"x\"]", "array", Hint::None},
      {"[a,,b,]", "[\"a\",\"b\"]", "array", Hint::None},
      {"[]", "[]", "array", Hint::None},
      {"[ ]", "[]", "array", Hint::None},
      {"[ [1,2], [3] ]", "[[1,2],[3]]", "array", Hint::None},
      {"[null, false, -1.5, '', \"q\"]", "[null,false,-1.5,\"\",\"q\"]", "array", Hint::None},
      {"[[[#a]], x]", "[\"[[#a]]\",\"x\"]", "array", Hint::None},
      {"[ \"a]b\", 'c[d' ]", "[\"a]b\",\"c[d\"]", "array", Hint::None},
      {"['unclosed, b]", "[\"'unclosed, b\"]", "array", Hint::None},
      {"[1e5, +5]", "[\"1e5\",\"+5\"]", "array", Hint::None},
      {"[a]]", "[\"a]\"]", "array", Hint::None},
  });
}

// The item boundaries the inline-array reader and the writer's quoting checks share.
TEST(ValueParser, SplitInlineArrayItemsAndOpenState) {
  struct SplitCase {
    std::string text;
    std::vector<std::string> items;
    // Opened minus closed brackets outside quotes, which can go below zero. A comma splits only at
    // zero, so "a], b" stays one item at -1.
    long open_brackets;
    // The quote character still open at the end, or 0.
    char open_quote;
  };
  const std::vector<SplitCase> cases = {
      {"", {""}, 0, 0},
      {" a , b,", {" a ", " b", ""}, 0, 0},
      {"'a,b', \"c,d\"", {"'a,b'", " \"c,d\""}, 0, 0},
      {"[1, 2], 3", {"[1, 2]", " 3"}, 0, 0},
      {"a], b", {"a], b"}, -1, 0},
      {"[a, b", {"[a, b"}, 1, 0},
      {"'x, y", {"'x, y"}, 0, '\''},
      {"\"[\", ]", {"\"[\"", " ]"}, -1, 0},
  };
  for (const SplitCase& c : cases) {
    SCOPED_TRACE("text: [" + c.text + "]");
    InlineArraySplit split = split_inline_array(c.text);
    EXPECT_EQ(std::vector<std::string>(split.items.begin(), split.items.end()), c.items);
    EXPECT_EQ(split.open_brackets, c.open_brackets);
    EXPECT_EQ(split.open_quote, c.open_quote);
  }
}

// An item that opens with "[[" stays one string, even when it holds several references.
TEST(ValueParser, ArrayItems) {
  EXPECT_EQ(json::dump(parse_array_item("  [[#a]] "), false), "\"[[#a]]\"");
  EXPECT_EQ(json::dump(parse_array_item("[[x"), false), "\"[[x\"");
  EXPECT_EQ(json::dump(parse_array_item("'q'"), false), "\"q\"");
  EXPECT_EQ(json::dump(parse_array_item("3"), false), "3");
  EXPECT_EQ(json::dump(parse_array_item("[1, [2]]"), false), "[1,[2]]");
  EXPECT_EQ(json::dump(parse_array_item("[[#a]], [[#b]]"), false), "\"[[#a]], [[#b]]\"");
}

// A value text whose number the printer would spell otherwise is told apart, so that the
// full format can keep it; the value read stays the number.
TEST(ValueParser, RespelledNumbers) {
  struct Case {
    const char* text;
    bool respelled;
  };
  // Only texts read as numbers count, at any depth shown: "[[2.10]]" is a string, so nothing is
  // respelled, while 2.00 in a nested array would print as 2.0.
  const Case cases[] = {
      {"09", true},          {"1.50", true},   {"-0", true},          {" 0500 ", true},
      {"[1, 09]", true},     {"[[2.10]]", false}, {"[a, [1, 2.0]]", false}, {"[a, [1, 2.00]]", true},
      {"9", false},          {"1.5", false},   {"1.0", false},        {" 7 ", false},
      {"\"09\"", false},     {"[1, 2]", false}, {"[]", false},         {"abc", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const ScalarValue v = parse_scalar_value(c.text);
    EXPECT_EQ(respells_number(c.text, v.value), c.respelled);
  }
}

// Checks the form alone: twenty digits pass whatever their size, and blanks are not trimmed.
TEST(ValueParser, DecimalText) {
  for (const char* yes : {"0", "-0", "42", "007", "-1.5", "0.0001", "12345678901234567890"}) {
    EXPECT_TRUE(is_decimal_text(yes)) << yes;
  }
  for (const char* no : {"", "-", "+1", ".5", "5.", "1e5", "1_0", " 1", "1 ", "1.2.3", "--1",
                         "1.-2", "0x1"}) {
    EXPECT_FALSE(is_decimal_text(no)) << no;
  }
}

TEST(ValueParser, NumberTextKeepsIntegersAndDoublesApart) {
  auto n = parse_number_text("42");
  ASSERT_TRUE(n);
  EXPECT_TRUE(n->is_number_integer());
  auto d = parse_number_text("42.0");
  ASSERT_TRUE(d);
  EXPECT_TRUE(d->is_number_float());
  // One past the largest signed 64-bit integer, and below it one past the smallest; both give no
  // value instead of wrapping.
  EXPECT_FALSE(parse_number_text("9223372036854775808"));
  EXPECT_FALSE(parse_number_text("-9223372036854775809"));
  EXPECT_FALSE(parse_number_text(" 1"));
}

// Nesting that follows the input is bounded: past the bound the inner text stays a string
// and nothing overflows the stack.
TEST(ValueParser, DeepInlineArraysStopAtTheBound) {
  // Must exceed kMaxInlineArrayDepth, or the walk below would end at the number 1 instead of a
  // string. The blanks between brackets keep the text from opening with "[[".
  const int levels = 5000;
  std::string text;
  for (int i = 0; i < levels; ++i) text += "[ ";
  text += "1";
  for (int i = 0; i < levels; ++i) text += " ]";
  ScalarValue v = parse_scalar_value(text);
  EXPECT_EQ(v.type, "array");
  const Json* cur = &v.value;
  int depth = 0;
  while (cur->is_array()) {
    ASSERT_EQ(cur->size(), 1u);
    cur = &(*cur)[0];
    ++depth;
  }
  EXPECT_EQ(depth, kMaxInlineArrayDepth);
  ASSERT_TRUE(cur->is_string());
  EXPECT_EQ(cur->get<std::string>().substr(0, 4), "[ [ ");

  // Here the inner brackets never close. The "[ " put in front and the "]" at the end still make
  // the whole an array.
  std::string open_only(100000, '[');
  open_only.insert(0, "[ ");
  open_only += "]";
  EXPECT_EQ(parse_scalar_value(open_only).type, "array");
}

}  // namespace
}  // namespace zymc::parser
