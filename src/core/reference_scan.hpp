// Testing the references that objects hold against the objects of a workspace.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "json/json.hpp"

namespace zymc::core {

enum class ReferenceIssueKind : std::uint8_t {
  BrokenLink = 0,
  AmbiguousReference = 1,
  AmbiguousFieldReference = 2,
};

// "broken_link", "ambiguous_reference", "ambiguous_field_reference".
std::string_view reference_issue_kind_text(ReferenceIssueKind kind);
// "ZYMC001", "ZYMC002", "ZYMC009".
std::string_view reference_issue_code(ReferenceIssueKind kind);

// One reference that leads nowhere or cannot be told apart from another target.
struct ReferenceIssue {
  std::string file;
  std::string object_id;
  std::string reference;  // "[[" + the target as written without its "#" + "]]"
  std::string target;     // the id part of the parsed target, ".field" suffix kept
  std::string message;
  std::vector<std::string> candidates;  // empty for a broken link
  std::uint32_t line = 0;
  std::uint32_t start_col = 0;
  std::uint32_t end_col = 0;
  ReferenceIssueKind kind = ReferenceIssueKind::BrokenLink;
};

// The lines of each file (line 1 first), keyed by the file's `__file` text.
using FileLines = std::unordered_map<std::string, std::vector<std::string>>;

// Tests every `__references` record of `objects` against `all_objects`. With line
// context, a reference that found no object by id and stands inside inline code on its
// line is left alone. Issues follow the objects and, within one, their records.
std::vector<ReferenceIssue> scan_references(std::span<const Json> all_objects,
                                            std::span<const Json> objects,
                                            const FileLines* file_lines = nullptr);

}  // namespace zymc::core
