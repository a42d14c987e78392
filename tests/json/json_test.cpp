#include "json/json.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <span>
#include <string>
#include <vector>

using zymc::Json;
namespace json = zymc::json;

TEST(JsonPrinter, Doubles) {
  struct Case { double value; const char* text; };
  const Case cases[] = {
      {1.5, "1.5"},     {1.0, "1.0"},         {1e20, "1e20"},       {1e-7, "1e-7"},
      {1.5e-7, "1.5e-7"}, {0.00001, "0.00001"}, {123456789.0, "123456789.0"},
      {1e15, "1000000000000000.0"}, {1e16, "1e16"}, {-2.25, "-2.25"}, {0.1, "0.1"},
      {0.0, "0.0"},     {3.0e300, "3e300"},   {1.7976931348623157e308, "1.7976931348623157e308"},
  };
  for (const auto& c : cases) EXPECT_EQ(json::format_double(c.value), c.text) << c.value;
}

TEST(JsonPrinter, PrettyAndCompact) {
  Json v = Json::array({Json{{"b", 1}, {"a", Json::array()}, {"c", Json::object()}}, nullptr, true, "x"});
  EXPECT_EQ(json::dump(v, false), R"([{"b":1,"a":[],"c":{}},null,true,"x"])");
  EXPECT_EQ(json::dump(v, true),
            "[\n  {\n    \"b\": 1,\n    \"a\": [],\n    \"c\": {}\n  },\n  null,\n  true,\n  \"x\"\n]");
}

TEST(JsonPrinter, StringEscapesAndInvalidUtf8) {
  Json v = std::string("q\"\\\n\t\x01/\xC3\xA9\xFF");
  EXPECT_EQ(json::dump(v, false), "\"q\\\"\\\\\\n\\t\\u0001/\xC3\xA9\xEF\xBF\xBD\"");
}

TEST(JsonHelpers, KeyRemoval) {
  Json o = {{"a", 1}, {"b", 2}, {"c", 3}, {"d", 4}};
  Json o2 = o;
  EXPECT_TRUE(json::erase_key_ordered(o, "b"));
  EXPECT_EQ(json::dump(o, false), R"({"a":1,"c":3,"d":4})");
  EXPECT_TRUE(json::erase_key_swap_last(o2, "b"));
  EXPECT_EQ(json::dump(o2, false), R"({"a":1,"d":4,"c":3})");
  EXPECT_FALSE(json::erase_key_ordered(o, "zz"));
}

TEST(JsonHelpers, ParseNeverThrows) {
  EXPECT_TRUE(json::parse(R"({"a":[1,2.5,"x"]})").value.has_value());
  auto bad = json::parse("{");
  EXPECT_FALSE(bad.value.has_value());
  EXPECT_FALSE(bad.error.empty());
  std::string deep(100000, '[');
  EXPECT_FALSE(json::parse(deep).value.has_value());
  auto kept = json::parse(R"({"z":1,"a":2})");
  EXPECT_EQ(json::dump(*kept.value, false), R"({"z":1,"a":2})");
}

TEST(JsonHelpers, NothingMayFollowTheValue) {
  using namespace std::string_literals;
  for (const std::string text : {"[]\0garbage"s, "[]\0"s, "{\"a\":1}\0{}"s, "\0[]"s, "[\"a\0\"]"s, "[] x"s}) {
    SCOPED_TRACE(text);
    auto r = json::parse(text);
    EXPECT_FALSE(r.value.has_value());
    EXPECT_FALSE(r.error.empty());
  }
  EXPECT_EQ(json::parse("[]\0x"s).error, "syntax error: unexpected NUL byte at offset 2");
  EXPECT_TRUE(json::parse(" [] \n\t").value.has_value());
}

TEST(JsonPrinter, DeepNestingDoesNotExhaustTheStack) {
  Json root = Json::object();
  Json* cur = &root;
  for (int i = 0; i < 200000; ++i) {
    (*cur)["c"] = Json::object();
    cur = &(*cur)["c"];
  }
  std::string text = json::dump(root, false);
  EXPECT_EQ(text.size(), 200000u * 6 + 2);  // {"c": ... } per level, {} innermost
  // Pretty output indents every level, so its size grows with the square of the depth:
  // check a shallower value.
  Json small = Json::array();
  Json* at = &small;
  for (int i = 0; i < 2000; ++i) {
    at->push_back(Json::array());
    at = &(*at)[0];
  }
  std::string pretty = json::dump(small, true);
  EXPECT_EQ(pretty.substr(0, 6), "[\n  [\n");
  EXPECT_EQ(pretty.back(), ']');
}

// Printing in pieces gives the same text as printing whole, for values far larger than a
// piece and for one string larger than a piece; no piece is empty. Long runs of plain
// text next to every kind of escaped byte check the sixteen-byte scan of the printer.
TEST(JsonPrinter, PiecesJoinToTheWholeText) {
  Json big = Json::array();
  for (int i = 0; i < 40000; ++i)
    big.push_back(Json{{"id", "object_" + std::to_string(i)}, {"n", i}, {"text", std::string(40, 'x') + "\"\n\x01\xC3\xA9"}});
  big.push_back(std::string(3 << 20, 'y'));
  for (bool pretty : {false, true}) {
    std::string joined;
    std::size_t pieces = 0;
    json::dump_in_chunks(big, pretty, [&](std::string_view piece) {
      EXPECT_FALSE(piece.empty());
      joined.append(piece);
      ++pieces;
    });
    EXPECT_EQ(joined, json::dump(big, pretty));
    EXPECT_GT(pieces, 2u);
    // Items printed side by side (here in reverse order) join to the same text, for
    // lengths around the size of a piece and for nested items.
    const json::ParallelRun reversed = [](std::size_t count, const std::function<void(std::size_t)>& job) {
      for (std::size_t i = count; i-- > 0;) job(i);
    };
    for (std::size_t n : {std::size_t{0}, std::size_t{3}, std::size_t{511}, std::size_t{512}, std::size_t{513}, std::size_t{9000}}) {
      Json list = Json::array();
      for (std::size_t i = 0; i < n && i < big.size(); ++i) list.push_back(i % 7 == 0 ? Json::array({big[i], Json::object()}) : big[i]);
      std::string side_by_side;
      json::dump_in_chunks(list, pretty, [&](std::string_view piece) { side_by_side.append(piece); }, reversed);
      EXPECT_EQ(side_by_side, json::dump(list, pretty)) << n;
    }
    std::string whole;
    json::dump_in_chunks(big, pretty, [&](std::string_view piece) { whole.append(piece); }, reversed);
    EXPECT_EQ(whole, json::dump(big, pretty));
    // An object holding long arrays among other entries (a short array, an empty one, a
    // nested object, a scalar) prints the same too.
    Json holder = Json::object();
    holder["root"] = "/w";
    holder["objects"] = big;
    holder["empty"] = Json::array();
    holder["short"] = Json::array({1, 2});
    holder["index"] = Json{{"a", Json::array({"x"})}};
    holder["more"] = Json(Json::array_t(big.begin(), big.begin() + 600));
    std::string held;
    json::dump_in_chunks(holder, pretty, [&](std::string_view piece) { held.append(piece); }, reversed);
    EXPECT_EQ(held, json::dump(holder, pretty));
  }
  for (std::size_t n = 0; n < 40; ++n) {
    const std::string plain(n, 'a');
    for (const char* odd : {"\"", "\\", "\n", "\x1f", "\x7f", "\xC3\xA9", "\xFF"}) {
      Json v = plain + odd + plain;
      std::string expected = "\"" + plain;
      if (std::string(odd) == "\"") expected += "\\\"";
      else if (std::string(odd) == "\\") expected += "\\\\";
      else if (std::string(odd) == "\n") expected += "\\n";
      else if (std::string(odd) == "\x1f") expected += "\\u001f";
      else if (std::string(odd) == "\xFF") expected += "\xEF\xBF\xBD";
      else expected += odd;
      expected += plain + "\"";
      EXPECT_EQ(json::dump(v, false), expected) << n;
    }
  }
}

// An object item whose last array comes a run at a time prints as the item printed whole:
// the array empty, in one run, in uneven runs with nested items; first item or not.
TEST(JsonPrinter, ItemWithLongArrayJoinsToTheWholeItem) {
  const std::vector<Json> items = {"[[#a]]", 1, Json{{"k", Json::array({1, 2})}}, Json::array(), "x\ny", Json::object()};
  const std::vector<std::vector<std::size_t>> splits = {{}, {6}, {1, 2, 3}, {2, 0, 4}};
  for (bool pretty : {false, true}) {
    for (bool first : {true, false}) {
      for (const auto& runs : splits) {
        Json head = Json{{"__id", "doc"}, {"__kind", "K"}, {"content", Json::array()}};
        Json whole = head;
        json::ItemWithLongArray item(head, pretty, first);
        std::string printed;
        item.open(printed);
        std::size_t at = 0;
        for (std::size_t n : runs) {
          item.items(printed, std::span<const Json>(items.data() + at, n));
          for (std::size_t k = at; k < at + n; ++k) whole["content"].push_back(items[k]);
          at += n;
        }
        item.close(printed);
        std::string expected;
        json::dump_array_items(expected, std::span<const Json>(&whole, 1), pretty, first);
        EXPECT_EQ(printed, expected) << pretty << first << runs.size();
      }
    }
  }
}
