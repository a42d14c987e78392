// The blanks of a text (space, tab, line feed and carriage return) and what is left of a
// text without them: what a comparison of texts "but for their blanks" looks at.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zymc::text {

constexpr bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The bytes of `text` that are no blank, in order.
inline std::string non_blank_bytes(std::string_view text) {
  std::string out;
  for (char c : text)
    if (!is_blank(c)) out.push_back(c);
  return out;
}

// How many bytes of `text` are no blank.
inline std::size_t count_non_blank(std::string_view text) {
  std::size_t n = 0;
  for (char c : text) n += is_blank(c) ? 0 : 1;
  return n;
}

}  // namespace zymc::text
