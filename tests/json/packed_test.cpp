// Packed values read back exactly: the same value, the same number types and the same
// printed text, whatever the value holds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>

#include "json/json.hpp"
#include "json/packed.hpp"

namespace zymc::json {
namespace {

// The value with every number type spelled out, so that a signed integer read back as
// unsigned (which prints the same) is still told apart.
std::string typed_dump(const Json& v) {
  switch (v.type()) {
    case Json::value_t::number_integer: return "i" + std::to_string(v.get<std::int64_t>());
    case Json::value_t::number_unsigned: return "u" + std::to_string(v.get<std::uint64_t>());
    case Json::value_t::number_float: {
      const double d = v.get<double>();
      std::uint64_t bits = 0;
      std::memcpy(&bits, &d, sizeof d);
      return "f" + std::to_string(bits);
    }
    case Json::value_t::array: {
      std::string out = "[";
      for (const Json& item : v) out += typed_dump(item) + ",";
      return out + "]";
    }
    case Json::value_t::object: {
      std::string out = "{";
      for (auto it = v.begin(); it != v.end(); ++it) out += dump(Json(it.key()), false) + ":" + typed_dump(*it) + ",";
      return out + "}";
    }
    default: return dump(v, false);
  }
}

// Words that some of the values below hold as keys or texts.
const PackedWords kWords{"a", "b", "__line", "x", "", "key7", "z"};

Json round_trip(const Json& v, const PackedWords* words = nullptr) {
  std::string packed;
  pack(v, packed, words);
  return unpack(packed, words);
}

TEST(PackedValues, ReadBackExactly) {
  Json big = Json::object();
  for (int i = 0; i < 40; ++i) big["key" + std::to_string(39 - i)] = i;
  const Json cases[] = {
      nullptr,
      true,
      false,
      Json(std::int64_t{0}),
      Json(std::int64_t{5}),
      Json(std::int64_t{-1}),
      Json(std::numeric_limits<std::int64_t>::min()),
      Json(std::numeric_limits<std::int64_t>::max()),
      Json(std::uint64_t{0}),
      Json(std::numeric_limits<std::uint64_t>::max()),
      Json(0.0),
      Json(-0.0),
      Json(1.5e-7),
      Json(std::numeric_limits<double>::infinity()),
      Json(std::nan("")),
      Json(""),
      Json(std::string("nul \0 inside", 12)),
      Json("bad \xC3\x28 utf-8 and \xF0\x9F\x98\x80"),
      Json(std::string(300, 'x')),
      Json::array(),
      Json::object(),
      Json::parse(R"({"b": [1, -2, 3.0, {"z": null, "a": [[], {}]}], "a": "x", "__line": 4})"),
      big,
  };
  for (const Json& value : cases) {
    EXPECT_EQ(typed_dump(round_trip(value)), typed_dump(value)) << dump(value, false);
    EXPECT_EQ(typed_dump(round_trip(value, &kWords)), typed_dump(value)) << dump(value, false);
  }
  // A large object is searched through its index after it is read back.
  const Json back = round_trip(big);
  ASSERT_TRUE(back.contains("key7"));
  EXPECT_EQ(back["key7"], 32);
}

// Keys and texts of the words list take a byte or two instead of their length and bytes.
TEST(PackedValues, WordsAreWrittenAsNumbers) {
  const Json value = Json::parse(R"({"__line": "x", "a": ["x", "z", ""], "long key": "long text"})");
  std::string plain;
  pack(value, plain);
  std::string numbered;
  pack(value, numbered, &kWords);
  EXPECT_EQ(plain.size() - numbered.size(), std::string("__line" "x" "a" "x" "z").size());
  EXPECT_EQ(unpack(numbered, &kWords), value);
}

// A text is found among the words only when it is one, whatever words share its length or
// its first byte; a word listed twice keeps its first number.
TEST(PackedValues, WordNumbers) {
  const PackedWords words{"ab", "", "abc", "ba", "ab", "__line", "__file", "a"};
  struct Case {
    std::string_view text;
    std::optional<std::uint32_t> number;
  };
  const Case cases[] = {
      {"ab", 0},          {"", 1},           {"abc", 2},          {"ba", 3},          {"__line", 5},
      {"__file", 6},      {"a", 7},          {"b", std::nullopt}, {"aa", std::nullopt}, {"abd", std::nullopt},
      {"__lin", std::nullopt}, {"__kind", std::nullopt}, {"__line_", std::nullopt}, {"longer than any word", std::nullopt},
      {std::string_view("a\0", 2), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(words.number(c.text), c.number) << c.text;
  EXPECT_EQ(words.word(4), "ab");
}

TEST(PackedValues, DeepNestingNeedsNoCallStack) {
  Json deep = Json::array();
  for (int i = 0; i < 100000; ++i) {
    Json outer = Json::object();
    outer["n"] = std::move(deep);
    deep = std::move(outer);
  }
  std::string packed;
  pack(deep, packed);
  const Json back = unpack(packed);
  std::string again;
  pack(back, again);
  EXPECT_EQ(again, packed);
}

// A key's text is read from the packed object without unpacking it, past values of every
// kind before it, and only a text is given.
TEST(PackedValues, TextOfAKeyIsReadInPlace) {
  const Json object = Json::parse(
      R"({"n": -3, "u": 18446744073709551615, "f": 2.5, "t": true, "nil": null,
          "nested": {"x": "inner", "a": [1, {"z": "deep"}, []], "e": {}},
          "list": ["x", "y"], "__line": 7, "a": "x", "long key": "long text", "empty": ""})");
  struct Case {
    const char* key;
    std::optional<std::string_view> text;
  };
  const Case cases[] = {
      {"a", "x"},  {"long key", "long text"}, {"empty", ""},   {"x", std::nullopt},       {"nested", std::nullopt},
      {"list", std::nullopt}, {"n", std::nullopt}, {"u", std::nullopt}, {"f", std::nullopt}, {"missing", std::nullopt},
  };
  for (const PackedWords* words : {static_cast<const PackedWords*>(nullptr), &kWords}) {
    std::string packed;
    pack(object, packed, words);
    for (const Case& c : cases) EXPECT_EQ(packed_text(packed, c.key, words), c.text) << c.key;
  }
  for (const Json& other : {Json("a"), Json::array({"a"}), Json(nullptr)}) {
    std::string packed;
    pack(other, packed);
    EXPECT_EQ(packed_text(packed, "a"), std::nullopt);
  }
}

}  // namespace
}  // namespace zymc::json
