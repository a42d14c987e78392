#include "refs/duplicate_ids.hpp"

#include <algorithm>
#include <limits>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "refs/object_keys.hpp"
#include "syntax/reference_text.hpp"
#include "syntax/system_keys.hpp"

namespace zymc::refs {
namespace {

struct Occurrence {
  std::string_view file;
  std::string_view kind;
  std::int64_t line = 0;
};

// The keys of an element that is not a map are all absent, so it takes no part.
bool takes_part(const SystemKeys& keys) {
  const std::string_view kind = text_of(keys.kind);
  if (kind == kinds::kParsingError || kind == kinds::kTextBlock || kind == kinds::kDocument) return false;
  if (text_of(keys.file).empty()) return false;
  return !text_of(keys.id).empty();
}

using GroupKey = std::pair<std::string_view, std::string_view>;  // (namespace, id)

struct GroupKeyHash {
  std::size_t operator()(const GroupKey& key) const noexcept {
    const std::size_t a = std::hash<std::string_view>{}(key.first);
    const std::size_t b = std::hash<std::string_view>{}(key.second);
    return a ^ (b + 0x9e3779b97f4a7c15ULL + (a << 6) + (a >> 2));
  }
};

struct Entry {
  GroupKey key;
  Occurrence occurrence;
};

}  // namespace

std::vector<DuplicateIdIssue> find_duplicate_ids(std::span<const Json> objects) {
  return find_duplicate_ids(objects, read_system_keys_all(objects, nullptr), nullptr);
}

std::vector<DuplicateIdIssue> find_duplicate_ids(std::span<const Json> objects, std::span<const SystemKeys> keys,
                                                 const ParallelFor* parallel) {
  (void)objects;
  std::vector<DuplicateIdIssue> issues;
  for (DuplicateGroup& group : find_duplicate_groups(keys, parallel)) {
    for (DuplicateIdIssue& issue : group.issues) issues.push_back(std::move(issue));
  }
  return issues;
}

std::vector<DuplicateGroup> find_duplicate_groups(std::span<const SystemKeys> keys, const ParallelFor* parallel) {
  // The hash of each taking part object's (namespace, id), with its position, read in
  // ranges; the texts themselves are looked at again only where hashes repeat.
  auto key_of = [&](std::size_t i) {
    return GroupKey{syntax::unwrap_reference(text_of(keys[i].namespace_)), text_of(keys[i].id)};
  };
  auto entry_of = [&](std::size_t i) {
    const SystemKeys& k = keys[i];
    return Entry{key_of(i), {text_of(k.file), text_of(k.kind), signed_int_value(k.line, 0)}};
  };
  using Hashed = std::pair<std::size_t, std::size_t>;  // (hash, position)
  std::vector<Hashed> order = collect_ranges<Hashed>(parallel, keys.size(), 2048,
                                                     [&](std::size_t begin, std::size_t end, std::vector<Hashed>& out) {
                                                       for (std::size_t i = begin; i < end; ++i) {
                                                         if (takes_part(keys[i]))
                                                           out.emplace_back(GroupKeyHash{}(key_of(i)), i);
                                                       }
                                                     });
  // Equal keys have equal hashes: sorting by (hash, position) brings every group together
  // in load order, and texts are compared only within a run of equal hashes.
  std::sort(order.begin(), order.end());
  std::vector<std::pair<GroupKey, std::vector<Occurrence>>> groups;
  for (std::size_t run = 0; run < order.size();) {
    std::size_t run_end = run + 1;
    while (run_end < order.size() && order[run_end].first == order[run].first) ++run_end;
    if (run_end - run > 1) {
      const std::size_t first_group = groups.size();
      for (std::size_t j = run; j < run_end; ++j) {
        const Entry e = entry_of(order[j].second);
        auto same = std::find_if(groups.begin() + static_cast<std::ptrdiff_t>(first_group), groups.end(),
                                 [&](const auto& g) { return g.first == e.key; });
        if (same == groups.end()) {
          groups.emplace_back(e.key, std::vector<Occurrence>{e.occurrence});
        } else {
          same->second.push_back(e.occurrence);
        }
      }
      // Only repeated keys are kept.
      groups.erase(std::remove_if(groups.begin() + static_cast<std::ptrdiff_t>(first_group), groups.end(),
                                  [](const auto& g) { return g.second.size() < 2; }),
                   groups.end());
    }
    run = run_end;
  }
  // Ordered by namespace, then id: std::string_view compares bytes as unsigned values, so
  // the order does not depend on hashing.
  std::sort(groups.begin(), groups.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

  std::vector<DuplicateGroup> out;
  for (const auto& [key, occurrences] : groups) {
    if (occurrences.size() < 2) continue;
    const std::string id(key.second);
    std::vector<DuplicateIdIssue> issues;
    std::unordered_set<std::string_view> files;
    for (const auto& o : occurrences) files.insert(o.file);

    if (files.size() > 1) {
      std::vector<std::string> locations;
      locations.reserve(occurrences.size());
      for (const auto& o : occurrences) {
        locations.push_back(std::string(o.file) + ":" + std::to_string(o.line));
      }
      const std::string message = "Duplicate ID '" + id + "' found in multiple files";
      for (std::size_t i = 1; i < occurrences.size(); ++i) {
        issues.push_back({std::string(occurrences[i].file), id, message, locations, occurrences[i].line});
      }
      out.push_back({std::string(key.first), id, std::move(issues)});
      continue;
    }

    std::unordered_set<std::string_view> kinds;
    for (const auto& o : occurrences) kinds.insert(o.kind);
    if (kinds.size() < 2) continue;
    std::vector<std::string> locations;
    locations.reserve(occurrences.size());
    for (const auto& o : occurrences) {
      locations.push_back(std::string(o.file) + ":" + std::string(o.kind) + ":" + std::to_string(o.line));
    }
    // Later occurrences are reported against the first one; a repeat of the first
    // occurrence's own kind is a same-kind repeat, which this search does not report.
    const std::string_view first_kind = occurrences.front().kind;
    for (std::size_t i = 1; i < occurrences.size(); ++i) {
      if (occurrences[i].kind == first_kind) continue;
      std::string message = "Duplicate ID '" + id + "' with different kinds: " + std::string(first_kind) + " and " +
                            std::string(occurrences[i].kind);
      issues.push_back({std::string(occurrences[i].file), id, std::move(message), locations, occurrences[i].line});
    }
    if (!issues.empty()) out.push_back({std::string(key.first), id, std::move(issues)});
  }
  return out;
}

}  // namespace zymc::refs
