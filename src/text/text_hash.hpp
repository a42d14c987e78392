// Hashing of texts that also takes views, for hash maps keyed by std::string that are
// searched with std::string_view without building a key.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace zymc::text {

struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
};

// A hash map from texts, searched by view.
template <class V>
using StringMap = std::unordered_map<std::string, V, TextHash, std::equal_to<>>;

}  // namespace zymc::text
