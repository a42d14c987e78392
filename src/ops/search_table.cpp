// The per-object texts of the object search, read once and kept in step with the objects.
#include "ops/search_table.hpp"

#include <unordered_set>
#include <utility>

#include "ops/object_values.hpp"
#include "refs/object_keys.hpp"
#include "syntax/system_keys.hpp"
#include "unicode/unicode.hpp"

namespace zymc::ops {

namespace {

// The address of the object's map tells objects apart without comparing their contents. A value
// that is not an object has no map and gives null, which try_follow refuses to work with.
const void* identity_of(const Json& object) {
  return object.is_object() ? static_cast<const void*>(&object.get_ref<const Json::object_t&>()) : nullptr;
}

SearchTable::Row read_row(const Json& object) {
  SearchTable::Row row;
  row.identity = identity_of(object);
  row.ns = std::string(object_namespace(object));
  row.id_lower = unicode::to_lower(refs::text_field(object, keys::kId));
  row.label_lower = unicode::to_lower(refs::text_field(object, keys::kLabel));
  return row;
}

std::vector<SearchTable::Row> read_rows(std::span<const Json> objects, const refs::ParallelFor* parallel) {
  // All rows exist before the ranges run, so each range writes only its own slots and needs no
  // lock.
  std::vector<SearchTable::Row> rows(objects.size());
  refs::for_each_range(parallel, objects.size(), 2048, [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) rows[i] = read_row(objects[i]);
  });
  return rows;
}

}  // namespace

SearchTable::SearchTable(std::span<const Json> objects, const refs::ParallelFor* parallel)
    : rows_(read_rows(objects, parallel)), parallel_(parallel) {}

void SearchTable::follow(std::span<const Json> objects, std::span<const Json> removed,
                         std::span<const std::size_t> added) {
  // A failed try_follow may already have moved texts out of rows_, so the whole list must be read
  // again before the table is used.
  if (!try_follow(objects, removed, added)) rows_ = read_rows(objects, parallel_);
}

// Walks the old rows and the new list side by side. With old rows A B C D, B removed and the new
// list A C X D with 2 in added, A is taken, B is skipped, C and D are taken, and only X is read
// anew.
bool SearchTable::try_follow(std::span<const Json> objects, std::span<const Json> removed,
                             std::span<const std::size_t> added) {
  std::unordered_set<const void*> gone;
  for (const Json& object : removed) {
    const void* identity = identity_of(object);
    // A repeated or mapless removed object would spoil the count of skipped rows checked at the
    // end.
    if (identity == nullptr || !gone.insert(identity).second) return false;
  }
  std::vector<char> entered(objects.size(), 0);
  for (std::size_t i : added) {
    if (i >= objects.size() || entered[i] != 0) return false;
    entered[i] = 1;
  }
  // Old rows less the removed must equal new objects less the added; written as sums, the unsigned
  // sizes cannot wrap below zero.
  if (objects.size() + removed.size() != rows_.size() + added.size()) return false;

  // The rows of the objects that stayed come in the same order; the rows between them are
  // those of objects that left.
  std::vector<Row> rows(objects.size());
  std::size_t k = 0;
  std::size_t skipped = 0;
  // Moves k to the row of `until`, or to the end for null. Passing a row that is not in gone
  // fails, as its object was reordered or left unannounced.
  auto skip_gone = [&](const void* until) {
    for (; k < rows_.size() && (until == nullptr || rows_[k].identity != until); ++k, ++skipped) {
      if (!gone.contains(rows_[k].identity)) return false;
    }
    return true;
  };
  for (std::size_t i = 0; i < objects.size(); ++i) {
    if (entered[i] != 0) continue;
    const void* identity = identity_of(objects[i]);
    if (identity == nullptr || !skip_gone(identity) || k == rows_.size()) return false;
    rows[i] = std::move(rows_[k++]);
  }
  // Rows after the last kept object must be of removed objects too, and as many rows must have
  // been skipped as objects were removed.
  if (!skip_gone(nullptr) || skipped != removed.size()) return false;
  for (std::size_t i : added) rows[i] = read_row(objects[i]);
  rows_ = std::move(rows);
  return true;
}

}  // namespace zymc::ops
