// Testing the references that objects hold against the objects of a workspace.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "json/json.hpp"
#include "refs/object_keys.hpp"
#include "refs/parallel.hpp"

namespace zymc::refs {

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

// Line context for the scan: line `number` (1-based) of the file whose `__file` text is
// `file`, or nothing when the file or the line is unknown. The scan reads a line only to
// tell whether a reference stands inside inline code, so a source may leave out every
// line without a "`". Read from several threads at once, so implementations must not
// change state in `line`.
class LineSource {
 public:
  virtual ~LineSource() = default;
  virtual std::optional<std::string_view> line(std::string_view file, std::uint32_t number) const = 0;
};

// Tests every `__references` record of `objects` against `all_objects`. With line
// context, a reference that found no object by id and stands inside inline code on its
// line is left alone. Issues follow the objects and, within one, their records.
std::vector<ReferenceIssue> scan_references(std::span<const Json> all_objects, std::span<const Json> objects,
                                            const FileLines* file_lines = nullptr);

// `scan_references(objects, objects, ...)` with the keys of every object read beforehand
// (`read_system_keys_all`, index for index) and with line context from `lines` (may be
// null). The objects are scanned in ranges through `parallel` (on this thread when it
// is null); the issues come out in the same order as from `scan_references`.
std::vector<ReferenceIssue> scan_all_references(std::span<const Json> objects, std::span<const SystemKeys> keys,
                                                const LineSource* lines, const ParallelFor* parallel);

// A reference record read as the checks read it, from a `__references` record or from a
// record kept apart from its object: its target as written ("#id", "#ns:id", ...), its raw
// text and its line. The texts are views the caller keeps alive.
struct ReferenceText {
  std::string_view target;
  std::string_view raw;
  std::uint32_t line = 0;
};

// The reference of a `__references` record, or absent when the record is one the checks
// skip (not a map, no text target, no line). A record without a raw text reads its
// target as the raw text.
std::optional<ReferenceText> reference_text(const Json& record);

// The references of chosen objects tested against chosen targets: `targets` are the
// objects that the references may find, in workspace order, and `target_keys` their keys
// index for index (empty: read here; else they must outlive the scanner). A reference gets the issue that a scan against all
// objects gives it as long as every object whose id or local id is one of its looked-up
// ids (`add_looked_up_ids`) is among the targets.
class ReferenceScanner {
 public:
  ReferenceScanner(std::vector<const Json*> targets, std::span<const SystemKeys> target_keys, const LineSource* lines,
                   const ParallelFor* parallel);
  ~ReferenceScanner();
  ReferenceScanner(const ReferenceScanner&) = delete;
  ReferenceScanner& operator=(const ReferenceScanner&) = delete;

  // Appends the issues of the references of the object whose keys are `keys`.
  void scan(const SystemKeys& keys, std::vector<ReferenceIssue>& issues) const;
  // The same for an object whose references are kept apart from it (its `__references`,
  // if any, are not read); the issues carry no columns.
  void scan(const SystemKeys& keys, std::span<const ReferenceText> references,
            std::vector<ReferenceIssue>& issues) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Appends the ids that the test of each `__references` record of the object looks up: its
// target id, and the part of it before the last "." (a field's owner).
void add_looked_up_ids(const SystemKeys& keys, std::vector<std::string>& out);

// The id that a reference to `target` names as a field's owner: for a target whose id
// holds a ".", the part of the id before the last "."; absent otherwise.
std::optional<std::string> field_owner_id(std::string_view target);

}  // namespace zymc::refs
