#include "text/string_index.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace text = zymc::text;

TEST(StringIndex, NumbersTextsInOrderOfFirstAddition) {
  text::StringIndex index;
  const std::vector<std::string> texts = {"b", "a", "", "b", "ab", "a"};
  std::vector<std::uint32_t> numbers;
  for (const std::string& t : texts) numbers.push_back(index.add(t, text::StringIndex::hash_of(t)));
  EXPECT_EQ(numbers, (std::vector<std::uint32_t>{0, 1, 2, 0, 3, 1}));
  EXPECT_EQ(index.size(), 4u);
  EXPECT_EQ(index.find("ab"), 3u);
  EXPECT_EQ(index.find(""), 2u);
  EXPECT_FALSE(index.find("abc").has_value());
}

// Many texts force the table to grow several times; every number must survive, and texts
// that share a hash must still be told apart by their bytes.
TEST(StringIndex, KeepsNumbersThroughGrowthAndEqualHashes) {
  text::StringIndex index(1);
  std::vector<std::string> texts;
  for (int i = 0; i < 5000; ++i) texts.push_back("id" + std::to_string(i));
  for (std::size_t i = 0; i < texts.size(); ++i) {
    // Every tenth text is given the same hash as the previous one.
    const std::size_t hash = text::StringIndex::hash_of(texts[i % 10 == 0 && i > 0 ? i - 1 : i]);
    ASSERT_EQ(index.add(texts[i], hash), i);
  }
  ASSERT_EQ(index.size(), texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const std::size_t hash = text::StringIndex::hash_of(texts[i % 10 == 0 && i > 0 ? i - 1 : i]);
    EXPECT_EQ(index.find(texts[i], hash), i);
    EXPECT_EQ(index.add(texts[i], hash), i);
  }
  EXPECT_EQ(index.size(), texts.size());
  EXPECT_FALSE(index.find("id5000").has_value());
}
