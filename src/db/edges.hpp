// Finding the references in a field value and writing one `edges` row per distinct typed
// reference whose target is found.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "db/result.hpp"
#include "db/row_batch.hpp"
#include "db/statement.hpp"
#include "db/target_index.hpp"
#include "json/json.hpp"

namespace zymc::db {

// Writes edge rows (up to its VALUES; see RowBatch). The writer leaves out rows that repeat
// (source, field, target, type) of an earlier row of the same field, whatever their target
// field, so the engine only has to check for repeats when two objects share one global id.
// Each row's rowid is given (the last column), so that where a row sits does not depend on
// the order in which rows were written.
inline constexpr std::string_view kInsertEdgeHead =
    "INSERT OR FAIL INTO edges (source_id, source_field, target_id, edge_type, target_field, "
    "__workspace, rowid)";
inline constexpr int kEdgeColumns = 7;
inline constexpr std::string_view kInsertEdgeOrIgnoreSql =
    "INSERT OR IGNORE INTO edges (source_id, source_field, target_id, edge_type, target_field, "
    "__workspace, rowid) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)";

// The ids of the body references of a text, in text order, duplicates kept, as views into
// the text. Loose, unlike the reference syntax: "[[#a]]", "[[a]]" and the first item of a
// quoted list ("[\"a\"") all give a. A candidate that holds a comma or a blank (such as
// "[[a: Kind]]") is not a reference.
std::vector<std::string_view> scan_loose_reference_ids(std::string_view text);

// The typed references of a text that begins with a preamble: lines "- key: [[#a]], [[#b]]"
// up to the first empty line. Gives the (key, target) pairs in order as views into the
// text, or nothing when the text has no preamble or any of its lines is not of that form
// (all or nothing).
using PreamblePairs = std::vector<std::pair<std::string_view, std::string_view>>;
std::optional<PreamblePairs> parse_preamble(std::string_view text);

// The references of one text in the order the edges are written: with a preamble, its
// (key, target) pairs first, then the body references that it does not name, each without
// a type; without one, the body references. Targets are views into the text.
class TextReferences {
 public:
  struct Item {
    std::string_view target;
    std::optional<std::string_view> type;  // the preamble key; absent for body references
  };
  const std::vector<Item>& read(std::string_view text);

 private:
  std::vector<Item> items_;
  std::vector<std::string_view> body_ids_;
  PreamblePairs pairs_;
  std::vector<std::string_view> targets_scratch_;
};

// Calls `visit(text)` for every text of a field value: the value itself when it is a
// text, the texts inside arrays (nested arrays too) in order; other values hold none.
template <class Visit>
void for_each_field_text(const Json& value, Visit&& visit);

// Writes the edges of the fields of objects whose rows are all in `objects`, resolving
// targets through `targets`, which must describe exactly those rows. The table must hold
// no edges when the writer starts. Every text handed to the writer must outlive it. Edges
// go into `insert` (which the caller flushes at the end), but for sources whose global id
// repeats, whose edges go through `insert_or_ignore` after the batch is flushed.
class EdgeWriter {
 public:
  EdgeWriter(const TargetIndex& targets, RowBatch& insert, Statement& insert_or_ignore)
      : targets_(targets), insert_(insert), insert_or_ignore_(insert_or_ignore) {}

  // The edges of one user field. Texts are scanned; arrays are walked element by element
  // (nested arrays too); other values, maps included, add nothing. `source_repeats` says
  // that more than one object has the source's global id, so that their fields may give
  // the same edge twice.
  Status insert_field_edges(std::string_view source, std::string_view field, const Json& value,
                            std::string_view source_workspace, std::string_view source_ns,
                            bool source_repeats = false);

  // The rowids the next edges take: `first` upward, below `end`. An edge that would need
  // `end` is not written: the writer fails with `overflowed()` set.
  void set_rowids(std::int64_t first, std::int64_t end) {
    next_rowid_ = first;
    end_rowid_ = end;
  }
  bool overflowed() const { return overflowed_; }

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
      // Replaced, not cleared: a cleared set keeps its buckets, and clearing them again for
      // every later field would cost the size of the largest field each time.
      if (!set.empty()) set = std::unordered_set<EdgeKey, EdgeKeyHash>();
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
  RowBatch& insert_;
  Statement& insert_or_ignore_;
  // Reused from text to text.
  TextReferences references_;
  // The field being written.
  std::string_view source_, field_, source_workspace_, source_ns_;
  bool source_repeats_ = false;
  FieldEdges written_;
  std::int64_t next_rowid_ = 1;
  std::int64_t end_rowid_ = std::numeric_limits<std::int64_t>::max();
  bool overflowed_ = false;
};

template <class Visit>
void for_each_field_text(const Json& value, Visit&& visit) {
  if (value.is_string()) {
    visit(std::string_view(value.get_ref<const std::string&>()));
    return;
  }
  if (!value.is_array()) return;
  // Arrays nest as deep as the data does: walk them with an explicit stack, in order.
  struct Frame {
    const Json* array;
    std::size_t next;
  };
  std::vector<Frame> stack;
  stack.push_back({&value, 0});
  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (frame.next >= frame.array->size()) {
      stack.pop_back();
      continue;
    }
    const Json& element = (*frame.array)[frame.next++];
    if (element.is_array()) {
      stack.push_back({&element, 0});
    } else if (element.is_string()) {
      visit(std::string_view(element.get_ref<const std::string&>()));
    }
  }
}

}  // namespace zymc::db
