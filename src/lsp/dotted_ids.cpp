/*
 * Keeps a sorted list without duplicates for each last segment, so `add` and `remove` find their
 * place by binary search and `ending_with` scans a single list.
 */
#include "lsp/dotted_ids.hpp"

#include <algorithm>

namespace zymc::lsp {

namespace {

// Without a ".", `rfind` gives `npos`, which wraps to 0 when 1 is added, so the whole id is
// returned.
std::string_view last_segment(std::string_view id) { return id.substr(id.rfind('.') + 1); }

}  // namespace

void DottedIds::add(const std::string& id) {
  if (id.find('.') == std::string::npos) return;
  const std::string_view last = last_segment(id);
  auto listed = by_last_.find(last);
  if (listed == by_last_.end()) listed = by_last_.emplace(std::string(last), std::vector<std::string>()).first;
  std::vector<std::string>& ids = listed->second;
  auto at = std::lower_bound(ids.begin(), ids.end(), id);
  if (at == ids.end() || *at != id) ids.insert(at, id);
}

void DottedIds::remove(const std::string& id) {
  if (id.find('.') == std::string::npos) return;
  auto listed = by_last_.find(last_segment(id));
  if (listed == by_last_.end()) return;
  std::vector<std::string>& ids = listed->second;
  auto at = std::lower_bound(ids.begin(), ids.end(), id);
  if (at != ids.end() && *at == id) ids.erase(at);
  if (ids.empty()) by_last_.erase(listed);
}

std::vector<std::string_view> DottedIds::ending_with(std::string_view id) const {
  std::vector<std::string_view> out;
  // An id ending with "." and `id` has the last segment of `id`.
  auto listed = by_last_.find(last_segment(id));
  if (listed == by_last_.end()) return out;
  for (const std::string& own : listed->second) {
    // For `id` "b.c", "a.b.c" passes because its character at 5 - 3 - 1 = 1 is "."; "a.xb.c" has
    // "x" in that place and is left out.
    if (own.size() > id.size() && own.ends_with(id) && own[own.size() - id.size() - 1] == '.') out.push_back(own);
  }
  // The views point into the filed strings and must not be used after the table changes.
  return out;
}

std::vector<std::string> DottedIds::all() const {
  std::vector<std::string> out;
  for (const auto& [last, ids] : by_last_) out.insert(out.end(), ids.begin(), ids.end());
  // The lists are sorted one by one, but not across segments: "b.a" is filed under "a", ahead of
  // "a.b" under "b".
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace zymc::lsp
