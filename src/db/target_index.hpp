// Finds the row that a reference names among the rows of the `objects` table, by the same
// rules as the lookups below, answered from hash indexes kept beside the table:
//   by global id:       SELECT 1 FROM objects WHERE __global_id = ?1
//   by id:              SELECT __global_id FROM objects WHERE __id = ?2
//                         AND (__workspace = ?1 OR (__workspace = '' AND __id = ?1))
//   by local id in ns:  SELECT __global_id FROM objects WHERE __local_id = ?1
//                         AND __workspace = ?2 AND __namespace = ?3
//   by local id in ws:  SELECT __global_id FROM objects WHERE __local_id = ?1
//                         AND __workspace = ?2
// The table has no index on __id or __local_id, so asking SQL would scan a workspace's
// rows for every reference.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/json.hpp"

namespace zymc::db {

// The global id of a row: "workspace:namespace:id", or "workspace::id" when the namespace
// is empty; the same text the engine computes for `__global_id`.
std::string make_global_id(std::string_view workspace, std::string_view ns, std::string_view id);
void append_global_id(std::string& out, std::string_view workspace, std::string_view ns,
                      std::string_view id);

// The index keeps views: every text given to add_row must outlive it. One index serves one
// thread at a time, but for resolve() once build_lookups() has been called: that may then run
// on several threads at once, until the next add_row.
class TargetIndex {
 public:
  void reserve(std::size_t rows);

  // Records a row in insertion order. Like INSERT OR REPLACE into `objects`, a row whose
  // global id equals an earlier row's replaces it (equal keys always give equal global
  // ids). Returns the position (in add_row order) of the row it replaced, if any. The
  // lookups by id and by local id are built over the surviving rows when first needed.
  std::optional<std::size_t> add_row(std::string_view global_id, std::string_view workspace,
                                     std::string_view ns, std::string_view id,
                                     std::optional<std::string_view> local_id);

  // Builds every lookup now rather than when first needed; the lookups side by side
  // through `parallel` when given.
  void build_lookups(const json::ParallelRun* parallel = nullptr) const;

  // The global id of the row that `id` names, or nothing when there is none or more than
  // one. `workspace` and `ns` are the reference's own parts; `source_workspace` and
  // `source_ns` those of the object that holds it, used where the reference names none.
  // The answer views a text given to add_row.
  std::optional<std::string_view> resolve(std::string_view id,
                                          std::optional<std::string_view> workspace,
                                          std::optional<std::string_view> ns,
                                          std::string_view source_workspace,
                                          std::string_view source_ns) const;

 private:
  struct Row {
    std::string_view workspace, ns, id, global_id;
    std::optional<std::string_view> local_id;
    bool alive = true;
  };
  // Up to two matching rows: one is an answer, two make the lookup ambiguous.
  struct Hits {
    std::uint32_t count = 0;
    std::uint32_t row = 0;
    void add(std::uint32_t r) {
      if (count < 2) ++count;
      row = r;
    }
  };
  // The texts a table is keyed by; a two-part key leaves `c` empty.
  struct Key {
    std::string_view a, b, c;
    bool operator==(const Key&) const = default;
  };
  enum class KeyKind { GlobalId, WorkspaceId, WorkspaceNsLocal, WorkspaceLocal };

  // Open addressing over row positions: no allocation per row. Each slot holds the rows
  // of one key: how many (up to two) and the last one.
  class Table {
   public:
    void init(std::size_t rows);
    Hits* find(const Key& key, std::uint64_t hash, const TargetIndex& index, KeyKind kind) const;
    // Adds the key (or finds it) and returns its slot; the table grows as needed.
    Hits& insert(const Key& key, std::uint64_t hash, std::uint32_t row, const TargetIndex& index,
                 KeyKind kind);

   private:
    void grow();

    // The first key text is kept in the slot: for global ids that is the whole key, so a
    // lookup compares without reaching for the row.
    struct Slot {
      std::uint64_t hash = 0;
      std::string_view first;
      Hits hits;
      bool used = false;
    };
    static bool matches(const Slot& slot, const Key& key, std::uint64_t hash,
                        const TargetIndex& index, KeyKind kind);
    mutable std::vector<Slot> slots_;
    std::size_t mask_ = 0;
    std::size_t used_ = 0;
  };

  static std::uint64_t hash(const Key& key);
  Key key_of(std::uint32_t row, KeyKind kind) const;
  Hits lookup(KeyKind kind, const Key& key) const;
  const Table& table_for(KeyKind kind) const;
  std::optional<std::string_view> answer(const Hits& hits) const;
  std::optional<std::string_view> by_global_id(std::string_view workspace, std::string_view ns,
                                               std::string_view id) const;
  Hits by_id(std::string_view workspace, std::string_view id) const;

  std::vector<Row> rows_;
  Table by_global_id_;                   // (global id)
  mutable Table by_workspace_id_;        // (workspace, id)
  mutable Table by_workspace_ns_local_;  // (workspace, namespace, local id)
  mutable Table by_workspace_local_;     // (workspace, local id)
  mutable bool built_id_ = false, built_ns_local_ = false, built_local_ = false;
};

}  // namespace zymc::db
