// Bounded pieces of result lists: offset windows, caps and keyset (cursor) pages, and
// the global id text that keys the cursor pages.
#pragma once

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "json/json.hpp"

namespace zymc::refs {

// An offset/limit window over a list.
template <typename T>
struct Paginated {
  std::vector<T> items;
  std::uint64_t limit = 0;
  std::uint64_t offset = 0;
  std::uint64_t remaining = 0;  // values after the window; 0 when not truncated
  bool truncated = false;
};

// The first n values of a list.
template <typename T>
struct CappedList {
  std::vector<T> items;
  bool truncated = false;
  std::uint64_t remaining = 0;  // values cut off; 0 when not truncated
};

// A page of values sorted by key, resuming strictly after a cursor key.
template <typename T>
struct CursorPage {
  std::vector<T> items;
  std::optional<std::string> next_cursor;  // only when has_more and the page is not empty
  std::uint64_t total = 0;                 // pairs given, before cursor and limit
  bool has_more = false;
};

template <typename T>
Paginated<T> paginate(std::vector<T> items, std::uint64_t limit, std::uint64_t offset) {
  Paginated<T> page;
  page.limit = limit;
  page.offset = offset;
  const std::uint64_t length = items.size();
  const std::uint64_t start = std::min(offset, length);
  const std::uint64_t available = length - start;
  const std::uint64_t take = std::min(available, limit);
  if (available > limit) {
    page.truncated = true;
    page.remaining = available - limit;
  }
  page.items.reserve(take);
  auto first = items.begin() + static_cast<std::ptrdiff_t>(start);
  std::move(first, first + static_cast<std::ptrdiff_t>(take), std::back_inserter(page.items));
  return page;
}

template <typename T>
CappedList<T> cap_items(std::vector<T> items, std::uint64_t n) {
  CappedList<T> capped;
  if (items.size() > n) {
    capped.truncated = true;
    capped.remaining = items.size() - n;
    items.erase(items.begin() + static_cast<std::ptrdiff_t>(n), items.end());
  }
  capped.items = std::move(items);
  return capped;
}

// Sorts the pairs by key (stable, byte order) and returns up to `limit` values whose keys
// are greater than `cursor` (all keys without a cursor).
template <typename T>
CursorPage<T> cursor_page(std::vector<std::pair<std::string, T>> pairs, std::uint64_t limit,
                          const std::optional<std::string>& cursor) {
  // std::string compares through char_traits<char>, which orders bytes as unsigned values.
  std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  auto start = pairs.begin();
  if (cursor.has_value()) {
    start = std::upper_bound(pairs.begin(), pairs.end(), *cursor,
                             [](const std::string& key, const auto& pair) { return key < pair.first; });
  }
  CursorPage<T> page;
  page.total = pairs.size();
  const std::uint64_t remaining = static_cast<std::uint64_t>(std::distance(start, pairs.end()));
  const std::uint64_t take = std::min(remaining, limit);
  page.items.reserve(take);
  for (std::uint64_t i = 0; i < take; ++i)
    page.items.push_back(std::move(start[static_cast<std::ptrdiff_t>(i)].second));
  page.has_more = remaining > limit;
  if (page.has_more && take > 0) page.next_cursor = start[static_cast<std::ptrdiff_t>(take - 1)].first;
  return page;
}

// "workspace:namespace:id", or "workspace::id" when the namespace is empty; a wrapped
// namespace ("[[#ns]]") counts as its name. A value that is not a map gives "::".
std::string object_global_id(const Json& object);

}  // namespace zymc::refs
