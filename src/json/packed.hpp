// A compact byte form of JSON values, for values that are set aside and read back later:
// far smaller than the values themselves, and read back exactly (integers keep their
// signedness, floats their bits, strings their bytes, objects their key order).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/json.hpp"

namespace zymc::json {

// Texts that the packed values repeat over and over (keys, type names): a packing given
// them writes each one as its number in the list, in a byte or two. What was packed with
// a list is read back with the same list.
class PackedWords {
 public:
  explicit PackedWords(std::initializer_list<std::string_view> words);
  PackedWords(const PackedWords&) = delete;
  PackedWords& operator=(const PackedWords&) = delete;

  // The number of `text` in the list, if it is there (the first, for a word listed twice).
  // Packing asks this of every key and text, and most are no word: the words are filed by
  // their length, so that a text is compared with the few words as long as itself.
  std::optional<std::uint32_t> number(std::string_view text) const {
    if (text.size() >= by_size_.size()) return std::nullopt;
    for (const std::uint32_t n : by_size_[text.size()]) {
      if (std::string_view(words_[n]) == text) return n;
    }
    return std::nullopt;
  }
  const std::string& word(std::uint32_t number) const { return words_.at(number); }

 private:
  std::vector<std::string> words_;
  // For each length, the numbers of the words that long, ascending.
  std::vector<std::vector<std::uint32_t>> by_size_;
};

// Appends the packed form of `value` to `out`, the texts in `words` (when given) written
// as their numbers.
void pack(const Json& value, std::string& out, const PackedWords* words = nullptr);

// The value that `pack` wrote into `packed`, given the same `words`. Only the output of
// `pack` is read.
Json unpack(std::string_view packed, const PackedWords* words = nullptr);

// The text that `pack` wrote under `key` in a packed object, read without unpacking it: a
// view into `packed` or into `words` (the list it was packed with). Absent when the value is
// no object, the key is missing or its value is not a text.
std::optional<std::string_view> packed_text(std::string_view packed, std::string_view key,
                                            const PackedWords* words = nullptr);

}  // namespace zymc::json
