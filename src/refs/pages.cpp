#include "refs/pages.hpp"

#include <algorithm>
#include <iterator>

#include "refs/object_keys.hpp"
#include "syntax/reference_text.hpp"
#include "syntax/system_keys.hpp"

namespace zymc::refs {

Paginated paginate(std::vector<Json> items, std::uint64_t limit, std::uint64_t offset) {
  Paginated page;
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

Json paginated_to_json(const Paginated& page) {
  Json out = Json::object();
  out["items"] = Json(page.items);
  out["limit"] = page.limit;
  out["offset"] = page.offset;
  out["truncated"] = page.truncated;
  if (page.truncated) out["remaining"] = page.remaining;
  return out;
}

void put_cursor_page_state(Json& out, const CursorPage& page) {
  out["total"] = page.total;
  out["truncated"] = page.has_more;
  if (page.has_more && page.next_cursor) out["next_cursor"] = *page.next_cursor;
}

CappedList cap_items(std::vector<Json> items, std::uint64_t n) {
  CappedList capped;
  if (items.size() > n) {
    capped.truncated = true;
    capped.remaining = items.size() - n;
    items.resize(static_cast<std::size_t>(n));
  }
  capped.items = std::move(items);
  return capped;
}

CursorPage cursor_page(std::vector<std::pair<std::string, Json>> pairs, std::uint64_t limit,
                       const std::optional<std::string>& cursor) {
  // std::string compares through char_traits<char>, which orders bytes as unsigned values.
  std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  auto start = pairs.begin();
  if (cursor.has_value()) {
    start = std::upper_bound(pairs.begin(), pairs.end(), *cursor,
                             [](const std::string& key, const auto& pair) { return key < pair.first; });
  }
  CursorPage page;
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

std::string object_global_id(const Json& object) {
  const std::string_view workspace = text_field(object, keys::kWorkspace);
  const std::string_view ns = syntax::unwrap_reference(text_field(object, keys::kNamespace));
  const std::string_view id = text_field(object, keys::kId);
  std::string out;
  out.reserve(workspace.size() + ns.size() + id.size() + 2);
  out.append(workspace);
  out.push_back(':');
  out.append(ns);
  out.push_back(':');
  out.append(id);
  return out;
}

}  // namespace zymc::refs
