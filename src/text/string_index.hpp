// Numbers for distinct texts: each new text gets the next number (0, 1, ...). An open-
// addressing table that keeps each text's full hash, so lookups and growth compare texts
// only when their hashes are equal. Hashes can be computed ahead, e.g. on several threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace zymc::text {

class StringIndex {
 public:
  explicit StringIndex(std::size_t expected = 0);

  static std::size_t hash_of(std::string_view text) { return std::hash<std::string_view>{}(text); }

  // The number of `text` (whose hash is `hash`), adding it when it is new. The text is
  // viewed, not copied: it must outlive the index.
  std::uint32_t add(std::string_view text, std::size_t hash);
  std::optional<std::uint32_t> find(std::string_view text, std::size_t hash) const;
  std::optional<std::uint32_t> find(std::string_view text) const { return find(text, hash_of(text)); }

  // How many distinct texts there are; their numbers are 0 .. size() - 1.
  std::size_t size() const { return texts_.size(); }

 private:
  static constexpr std::uint32_t kEmpty = UINT32_MAX;
  struct Slot {
    std::size_t hash = 0;
    std::uint32_t number = kEmpty;
  };

  void grow();

  std::vector<Slot> slots_;
  std::vector<std::string_view> texts_;
  std::size_t mask_ = 0;
};

}  // namespace zymc::text
