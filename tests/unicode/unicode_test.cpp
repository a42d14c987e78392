/*
 * Checks the UTF-8 helpers: decoding and encoding, repair of invalid bytes, character classes,
 * trimming, case mapping, and conversion between byte offsets and UTF-16 columns.
 */
#include "unicode/unicode.hpp"

#include <gtest/gtest.h>

namespace u = zymc::unicode;

// The samples cover encodings of one to four bytes, with U+0800 as the first three-byte code point
// and U+10FFFF as the last one of all.
TEST(Unicode, DecodeAndEncodeRoundTrip) {
  for (char32_t cp : {U'a', U'é', U'€', U'😀', U'\u0800', U'\U0010FFFF'}) {
    std::string s;
    u::append_utf8(s, cp);
    std::size_t len;
    EXPECT_EQ(u::decode(s, 0, len), cp);
    EXPECT_EQ(len, s.size());
  }
}

// Each invalid sequence here yields one U+FFFD per byte, so the three surrogate bytes give three.
// A U+FFFD already in the text is valid and stays.
TEST(Unicode, InvalidSequences) {
  struct Case { std::string text; bool valid; std::string sanitized; };
  const Case cases[] = {
      {"abc", true, "abc"},
      {"\xC3\xA9", true, "\xC3\xA9"},
      {"\xC3", false, "\xEF\xBF\xBD"},
      {"\xC0\xAF", false, "\xEF\xBF\xBD\xEF\xBF\xBD"},      // overlong
      {"\xED\xA0\x80", false, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
      {"a\xFFz", false, "a\xEF\xBF\xBDz"},
      {"\xEF\xBF\xBD", true, "\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(u::is_valid_utf8(c.text), c.valid) << c.text;
    EXPECT_EQ(u::sanitize_utf8(c.text), c.sanitized) << c.text;
  }
}

TEST(Unicode, ClassesAndTrim) {
  EXPECT_TRUE(u::is_white_space(U'\u00A0'));
  EXPECT_TRUE(u::is_white_space(U'\u3000'));
  EXPECT_FALSE(u::is_white_space(U'\u200B'));  // zero width space is not White_Space
  EXPECT_TRUE(u::is_word(U'é'));
  EXPECT_TRUE(u::is_word(U'\u0301'));  // combining mark
  EXPECT_TRUE(u::is_word(U'٣'));       // Arabic-Indic digit
  EXPECT_TRUE(u::is_word(U'\u200D'));  // join control
  EXPECT_FALSE(u::is_word(U'-'));
  EXPECT_EQ(u::trim("\u00A0 x y \u3000\n"), "x y");
  EXPECT_TRUE(u::is_blank(" \t\u2003"));
  EXPECT_FALSE(u::is_blank(" a "));
}

// Mapping can change the length: "ß" becomes two letters when upper-cased or folded.
TEST(Unicode, CaseMapping) {
  EXPECT_EQ(u::to_lower("ΟΔΟΣ"), "οδος");  // final sigma
  EXPECT_EQ(u::to_upper("straße"), "STRASSE");
  EXPECT_EQ(u::to_lower("ABC"), "abc");
  EXPECT_EQ(u::case_fold("Straße"), "strasse");
}

// The characters start at bytes 0, 1, 3 and 7 and take 1, 1, 2 and 1 UTF-16 units, so z at byte 7
// has column 1+1+2 = 4. An offset past the end gives the full width, 5.
TEST(Unicode, Utf16Columns) {
  std::string line = "a\xC3\xA9\xF0\x9F\x98\x80z";  // a é 😀 z
  EXPECT_EQ(u::utf16_column(line, 0), 0u);
  EXPECT_EQ(u::utf16_column(line, 1), 1u);
  EXPECT_EQ(u::utf16_column(line, 3), 2u);
  EXPECT_EQ(u::utf16_column(line, 7), 4u);
  EXPECT_EQ(u::utf16_column(line, 100), 5u);
  // Byte 2 lies inside é and falls back to its start at 1; byte 5 lies inside 😀 and falls back to
  // 3.
  EXPECT_EQ(u::floor_char_boundary(line, 2), 1u);
  EXPECT_EQ(u::floor_char_boundary(line, 5), 3u);
}

// Columns back to bytes: a column inside the surrogate pair of 😀 moves past it.
TEST(Unicode, Utf16ColumnsToBytes) {
  const std::string line = "a\xC3\xA9\xF0\x9F\x98\x80z";  // a é 😀 z
  // Column 3 is the middle of the pair and gives byte 7, the same as column 4; column 99 stops at
  // the length, 8.
  const std::pair<std::size_t, std::size_t> cases[] = {{0, 0}, {1, 1}, {2, 3}, {3, 7}, {4, 7}, {5, 8}, {99, 8}};
  for (const auto& [column, bytes] : cases) EXPECT_EQ(u::utf16_to_byte_offset(line, column), bytes) << column;
  EXPECT_EQ(u::utf16_to_byte_offset("", 3), 0u);
}
