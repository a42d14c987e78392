// Finding the references in a field value and writing one `edges` row per distinct typed
// reference whose target is found.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "db/result.hpp"
#include "db/statement.hpp"
#include "db/target_index.hpp"
#include "json/json.hpp"

namespace zymc::db {

// Writes one edge row. The writer leaves out rows that repeat (source, field, target,
// type) of an earlier row of the same field, whatever their target field, so the engine
// only has to check for repeats when two objects share one global id.
inline constexpr std::string_view kInsertEdgeSql =
    "INSERT INTO edges (source_id, source_field, target_id, edge_type, target_field, "
    "__workspace) VALUES (?1, ?2, ?3, ?4, ?5, ?6)";
inline constexpr std::string_view kInsertEdgeOrIgnoreSql =
    "INSERT OR IGNORE INTO edges (source_id, source_field, target_id, edge_type, target_field, "
    "__workspace) VALUES (?1, ?2, ?3, ?4, ?5, ?6)";

// The ids of the body references of a text, in text order, duplicates kept, as views into
// the text: "[[#a]]", "[[a]]" and the first item of a quoted list ("[\"a\"") all give a. A
// candidate that holds a comma or a blank (such as "[[a: Kind]]") is not a reference.
std::vector<std::string_view> scan_reference_ids(std::string_view text);

// The typed references of a text that begins with a preamble: lines "- key: [[#a]], [[#b]]"
// up to the first empty line. Gives the (key, target) pairs in order as views into the
// text, or nothing when the text has no preamble or any of its lines is not of that form
// (all or nothing).
using PreamblePairs = std::vector<std::pair<std::string_view, std::string_view>>;
std::optional<PreamblePairs> parse_preamble(std::string_view text);

// Writes the edges of the fields of objects whose rows are all in `objects`, resolving
// targets through `targets`, which must describe exactly those rows. The table must hold
// no edges when the writer starts. Every text handed to the writer must outlive it.
class EdgeWriter {
 public:
  EdgeWriter(const TargetIndex& targets, Statement& insert, Statement& insert_or_ignore)
      : targets_(targets), insert_(insert), insert_or_ignore_(insert_or_ignore) {}

  // The edges of one user field. Texts are scanned; arrays are walked element by element
  // (nested arrays too); other values, maps included, add nothing. `source_repeats` says
  // that more than one object has the source's global id, so that their fields may give
  // the same edge twice.
  Status insert_field_edges(std::string_view source, std::string_view field, const Json& value,
                            std::string_view source_workspace, std::string_view source_ns,
                            bool source_repeats = false);

 private:
  struct EdgeKey {
    std::string_view target, type;
    bool operator==(const EdgeKey&) const = default;
  };
  struct EdgeKeyHash {
    std::size_t operator()(const EdgeKey& key) const noexcept;
  };
  // The edges written for the current field: few, so a list, then a set once it grows.
  struct FieldEdges {
    std::vector<EdgeKey> list;
    std::unordered_set<EdgeKey, EdgeKeyHash> set;
    void clear() {
      list.clear();
      set.clear();
    }
    bool insert(const EdgeKey& key);
  };

  Status insert_text_edges(std::string_view text);
  // The edge of one reference text; `edge_type` is absent for body references. When the
  // whole id is not found, the part before its last "." is tried, the rest becoming the
  // edge's target field. An unresolved or ambiguous reference adds nothing.
  Status insert_reference_edges(std::string_view text, std::optional<std::string_view> edge_type);
  Status insert_edge(std::string_view target, std::optional<std::string_view> edge_type,
                     std::string_view target_field);

  const TargetIndex& targets_;
  Statement& insert_;
  Statement& insert_or_ignore_;
  // Buffers reused from text to text.
  struct Frame {
    const Json* array;
    std::size_t next;
  };
  std::vector<Frame> arrays_;
  std::vector<std::string_view> body_ids_;
  PreamblePairs pairs_;
  std::vector<std::string_view> targets_scratch_;
  // The field being written.
  std::string_view source_, field_, source_workspace_, source_ns_;
  bool source_repeats_ = false;
  FieldEdges written_;
};

}  // namespace zymc::db
