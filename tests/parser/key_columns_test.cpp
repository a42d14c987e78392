// Columns of field keys: the one-pass index of long lines must give exactly what a
// search from the line's start gives, for the keys it indexed and for any other word.
#include "parser/key_columns.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "json/json.hpp"
#include "parser/parser.hpp"

namespace zymc::parser {
namespace {

TEST(FirstOccurrences, AgreesWithASearchFromTheStart) {
  struct Case {
    const char* text;
    std::vector<const char*> words;
  };
  const Case cases[] = {
      // A key that first occurs inside a longer word, or as the tail of one.
      {"- field10: a\r- field1: b\r- eld1: c\r", {"field10", "field1", "eld1", "ld", "field", "x"}},
      // Keys that are suffixes of one another and overlap themselves.
      {"aaaa: 1\raaa: 2\raa: 3\ra: 4\rba: 5", {"aaaa", "aaa", "aa", "a", "ba", "b", "aaaaa"}},
      // Blanks before the colon; words cut by other characters; a word only in a value.
      {"k1 \t: x\rk-2: y\rk2: k3\rk3: z", {"k1", "k2", "k3", "k", "2", "-2", "z", ""}},
      {"", {"a", ""}},
  };
  for (const Case& c : cases) {
    FirstOccurrences index(c.text);
    for (const char* word : c.words)
      EXPECT_EQ(index.find(word), std::string_view(c.text).find(word)) << c.text << " / " << word;
  }

  // Random texts over a small alphabet, so that words share prefixes and suffixes often.
  std::mt19937 rng(16);
  const std::string alphabet = "ab_1: \r-";
  for (int round = 0; round < 40; ++round) {
    std::string text;
    const std::size_t size = 50 + rng() % 400;
    for (std::size_t i = 0; i < size; ++i) text.push_back(alphabet[rng() % alphabet.size()]);
    FirstOccurrences index(text);
    for (int k = 0; k < 60; ++k) {
      std::string word;
      const std::size_t length = 1 + rng() % 5;
      for (std::size_t i = 0; i < length; ++i) word.push_back(alphabet[rng() % 4]);
      ASSERT_EQ(index.find(word), std::string_view(text).find(word)) << text << " / " << word;
    }
  }
}

// Lines that end in lone carriage returns are lines of their own: each field is on its
// own line, its key at the start of the item. A field on a line long enough to be indexed
// has its key where it first occurs in that line.
TEST(KeyColumns, FieldPositionsOfCarriageReturnLinesAndALongLine) {
  std::string doc = "## O [[o]]\r\r";
  // Each value names the next key, which therefore first occurs before its own item.
  for (int i = 0; i < 600; ++i)
    doc += "- key" + std::to_string(i) + ": see key" + std::to_string(i + 1) + "x\r";
  doc += "- long: " + std::string(KeyColumns::kLongLine, 'x') + " long\r";
  ParseOptions options;
  options.format = OutputFormat::Full;
  const Json out = parse_document(doc, options);
  ASSERT_EQ(out.size(), 1u);
  const Json& positions = out[0].at("__positions");
  ASSERT_EQ(positions.size(), 601u);
  for (int i = 0; i < 600; ++i) {
    const Json& at = positions.at("key" + std::to_string(i));
    EXPECT_EQ(at.at("line"), i + 3) << i;
    EXPECT_EQ(at.at("col"), 2) << i;
  }
  EXPECT_EQ(positions.at("long").at("line"), 603);
  EXPECT_EQ(positions.at("long").at("col"), 2);
}

}  // namespace
}  // namespace zymc::parser
