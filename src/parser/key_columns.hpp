// Where field keys first occur in the lines of a document, for the columns of field
// positions. A short line is searched for each key. A long line (a document whose lines
// end in lone carriage returns is a single line to the parser) has the first occurrence
// of every key-like word in it found in one pass when it is first asked about, so that its
// thousands of items do not each search it from the start.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <unordered_map>

namespace zymc::parser {

// First occurrences of words in one text, found together: the words are those followed
// by optional blanks and ":" (the keys of field items); any other word is searched for
// and remembered.
class FirstOccurrences {
 public:
  explicit FirstOccurrences(std::string_view text);
  ~FirstOccurrences();
  FirstOccurrences(const FirstOccurrences&) = delete;
  FirstOccurrences& operator=(const FirstOccurrences&) = delete;

  // Offset of the first occurrence of `word` in the text, or npos.
  std::size_t find(std::string_view word);

 private:
  struct Trie;
  std::string_view text_;
  std::unique_ptr<Trie> trie_;
};

class KeyColumns {
 public:
  // Lines at least this long are indexed instead of searched.
  static constexpr std::size_t kLongLine = 4096;

  // Byte offset of the first occurrence of `key` in `line` (the text of line `number`),
  // or 0 when it does not occur.
  std::uint32_t column(std::uint32_t number, std::string_view line, std::string_view key);

 private:
  std::unordered_map<std::uint32_t, std::unique_ptr<FirstOccurrences>> long_lines_;
};

}  // namespace zymc::parser
