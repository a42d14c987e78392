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

// An edge that a field gives, but for its source: views into the field's texts and into
// the texts the target index was given.
struct FoundEdge {
  std::string_view field, target, type, target_field;
};

// Finds the edges of the fields of objects whose rows are all in the index, resolving
// targets through `targets`, which must describe exactly those rows. A finder serves one
// thread; finders on several threads may share `targets` once its lookups are built
// (TargetIndex::build_lookups).
class EdgeFinder {
 public:
  explicit EdgeFinder(const TargetIndex& targets) : targets_(targets) {}

  // Appends the edges of one user field to `out`. Texts are scanned; arrays are walked
  // element by element (nested arrays too); other values, maps included, add nothing. An
  // edge that repeats (target, type) of an earlier edge of the field is left out, whatever
  // its target field. `source_workspace` and `source_ns` are those of the field's object.
  void find_field_edges(std::string_view field, const Json& value, std::string_view source_workspace,
                        std::string_view source_ns, std::vector<FoundEdge>& out);

 private:
  struct EdgeKey {
    std::string_view target, type;
    bool operator==(const EdgeKey&) const = default;
  };
  struct EdgeKeyHash {
    std::size_t operator()(const EdgeKey& key) const noexcept;
  };
  // The edges found for the current field: few, so a list, then a set once it grows.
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

  // The edge of one reference text; `edge_type` is absent for body references. When the
  // whole id is not found, the part before its last "." is tried, the rest becoming the
  // edge's target field. An unresolved or ambiguous reference adds nothing.
  void find_reference_edge(std::string_view text, std::optional<std::string_view> edge_type);
  void add(std::string_view target, std::optional<std::string_view> edge_type, std::string_view target_field);

  const TargetIndex& targets_;
  // Reused from text to text.
  TextReferences references_;
  // The field being read.
  std::string_view field_, source_workspace_, source_ns_;
  FieldEdges found_;
  std::vector<FoundEdge>* out_ = nullptr;
};

// Writes edges found by an EdgeFinder into a table that held no edges when the writer
// started. Every text handed to the writer must outlive it. Edges go into `insert` (which
// the caller flushes at the end), but for sources whose global id repeats, whose edges go
// through `insert_or_ignore` after the batch is flushed.
class EdgeWriter {
 public:
  EdgeWriter(RowBatch& insert, Statement& insert_or_ignore) : insert_(insert), insert_or_ignore_(insert_or_ignore) {}

  // Writes one edge of `source`. `source_repeats` says that more than one object has the
  // source's global id, so that their fields may give the same edge twice.
  Status write(std::string_view source, const FoundEdge& edge, bool source_repeats);

  // The rowids the next edges take: `first` upward, below `end`. An edge that would need
  // `end` is not written: the writer fails with `overflowed()` set.
  void set_rowids(std::int64_t first, std::int64_t end) {
    next_rowid_ = first;
    end_rowid_ = end;
  }
  bool overflowed() const { return overflowed_; }

 private:
  RowBatch& insert_;
  Statement& insert_or_ignore_;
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
