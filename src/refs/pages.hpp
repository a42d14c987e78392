// Bounded pieces of result lists: offset windows, caps and keyset (cursor) pages, and
// the global id text that keys the cursor pages.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "json/json.hpp"

namespace zymc::refs {

// An offset/limit window over a list.
struct Paginated {
  std::vector<Json> items;
  std::uint64_t limit = 0;
  std::uint64_t offset = 0;
  std::uint64_t remaining = 0;  // values after the window; 0 when not truncated
  bool truncated = false;
};

// The first n values of a list.
struct CappedList {
  std::vector<Json> items;
  bool truncated = false;
  std::uint64_t remaining = 0;  // values cut off; 0 when not truncated
};

// A page of values sorted by key, resuming strictly after a cursor key.
struct CursorPage {
  std::vector<Json> items;
  std::optional<std::string> next_cursor;  // only when has_more and the page is not empty
  std::uint64_t total = 0;                 // pairs given, before cursor and limit
  bool has_more = false;
};

Paginated paginate(std::vector<Json> items, std::uint64_t limit, std::uint64_t offset);

// {"items", "limit", "offset", "truncated"} and "remaining" only when truncated.
Json paginated_to_json(const Paginated& page);

CappedList cap_items(std::vector<Json> items, std::uint64_t n);

// Sorts the pairs by key (stable, byte order) and returns up to `limit` values whose keys
// are greater than `cursor` (all keys without a cursor).
CursorPage cursor_page(std::vector<std::pair<std::string, Json>> pairs, std::uint64_t limit,
                       const std::optional<std::string>& cursor);

// Appends the state of a cursor page to a result: "total", "truncated" and, when more
// values follow, "next_cursor".
void put_cursor_page_state(Json& out, const CursorPage& page);

// "workspace:namespace:id", or "workspace::id" when the namespace is empty; a wrapped
// namespace ("[[#ns]]") counts as its name. A value that is not a map gives "::".
std::string object_global_id(const Json& object);

}  // namespace zymc::refs
