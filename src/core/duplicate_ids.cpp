/*
 * Finds ids that several objects claim within one namespace. Objects that pass takes_part are
 * grouped by unwrapped namespace and id; a group of two or more is judged by its files first and,
 * when all share one file, by its kinds. The groups hold views into `objects`, which must
 * therefore stay unchanged while the search runs.
 */
#include "core/duplicate_ids.hpp"

#include <map>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "core/object_keys.hpp"

namespace zymc::core {
namespace {

struct Occurrence {
  std::string_view file;
  std::string_view kind;
  std::int64_t line = 0;
};

// An object needs a non-empty string `__file` and an id to count; the three kinds named here stay
// out even when they carry both.
bool takes_part(const Json& object) {
  if (!object.is_object()) return false;
  const std::string_view kind = text_field(object, "__kind");
  if (kind == "__ParsingError" || kind == "__TextBlock" || kind == "__Document") return false;
  const Json* file = find_key(object, "__file");
  if (file == nullptr || !file->is_string() || file->get_ref<const std::string&>().empty()) return false;
  return !text_field(object, "__id").empty();
}

}  // namespace

std::vector<DuplicateIdIssue> find_duplicate_ids(std::span<const Json> objects) {
  // An ordered map keyed by (namespace, id): std::string_view compares bytes as unsigned
  // values, so iteration gives the output order directly, independent of hashing.
  std::map<std::pair<std::string_view, std::string_view>, std::vector<Occurrence>> groups;
  for (const Json& object : objects) {
    if (!takes_part(object)) continue;
    const std::string_view ns = unwrap_reference_text(text_field(object, "__namespace"));
    // Occurrences keep input order, so the first of a group is the object that stands earliest in
    // `objects`.
    groups[{ns, text_field(object, "__id")}].push_back(
        {text_field(object, "__file"), text_field(object, "__kind"), signed_line(object)});
  }

  std::vector<DuplicateIdIssue> issues;
  for (const auto& [key, occurrences] : groups) {
    if (occurrences.size() < 2) continue;
    const std::string id(key.second);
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
      // Kinds A, B, A in one file give a single issue, for B, while its `locations` list all
      // three.
      if (occurrences[i].kind == first_kind) continue;
      std::string message = "Duplicate ID '" + id + "' with different kinds: " + std::string(first_kind) +
                            " and " + std::string(occurrences[i].kind);
      issues.push_back({std::string(occurrences[i].file), id, std::move(message), locations, occurrences[i].line});
    }
  }
  return issues;
}

}  // namespace zymc::core
