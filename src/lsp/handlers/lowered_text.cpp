/*
 * Searches a text for a lower-cased query, folding ASCII letters during the search and copying the
 * text when it holds other characters.
 */
#include "lsp/handlers/lowered_text.hpp"

#include <algorithm>
#include <string>

#include "unicode/unicode.hpp"

namespace zymc::lsp::handlers {

namespace {

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool lowered_contains(std::string_view text, std::string_view lower_query) {
  const bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (!ascii) return unicode::to_lower(text).find(lower_query) != std::string::npos;
  // With an empty text and an empty query, search returns the end, which looks like a miss; the
  // last test makes it a match.
  return std::search(text.begin(), text.end(), lower_query.begin(), lower_query.end(),
                     [](char have, char want) { return ascii_lower(have) == want; }) != text.end() ||
         lower_query.empty();
}

}  // namespace zymc::lsp::handlers
