// Filling the index from a list of objects.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "db/index_db.hpp"
#include "db/result.hpp"
#include "json/json.hpp"

namespace zymc::db {

// The compact JSON map of an object's user fields (keys not beginning with "__"), in the
// object's key order; "{}" when it has none or is not a map.
std::string user_fields_json(const Json& object);

// Makes the index hold exactly `objects`: empties both tables, writes one `objects` row per
// element (a later element with the same key or global id replaces the earlier row), then
// the reference edges of every element. All or nothing: on failure the index keeps its
// previous content and the first engine error is returned. Elements that are not maps give
// a row with empty key texts and no edges.
//
// The rowids, and so the order in which a query without ORDER BY reads the rows, follow
// from the list alone: elements are taken in runs of consecutive elements naming one file
// (`__file`), each row and each edge has a rowid given by its element's run and position,
// and the rows keep the list's order.
// `parallel`, when given, reads the elements' rows side by side before the engine writes
// them on the calling thread.
Status sync_objects(IndexDb& db, std::span<const Json> objects, const json::ParallelRun* parallel = nullptr);

// A list of objects kept by the caller in another form, read one element at a time: each
// is decoded only while its row or edges are made, so that the list is never held decoded
// whole. Every element is a map. Safe to read from several threads at once.
class StoredObjects {
 public:
  virtual ~StoredObjects() = default;
  virtual std::size_t size() const = 0;
  // Element `i`, decoded.
  virtual Json object(std::size_t i) const = 0;
  // The text under the key `key` (a key beginning with "__") of element `i`: absent when
  // the element has no such key or its value is not a text. A view that stays valid as
  // long as the list does.
  virtual std::optional<std::string_view> text(std::size_t i, std::string_view key) const = 0;
};
Status sync_objects(IndexDb& db, const StoredObjects& objects, const json::ParallelRun* parallel = nullptr);

// Brings an index that holds what `sync_objects` gave for an earlier list of objects to
// what it gives for `objects`, the list after a change: `removed` are the elements that
// left it (as they were) and `added` the positions in `objects` of those that entered;
// every other element is unchanged and kept its order relative to the others. The index
// then holds exactly what a full sync of `objects` gives, rowids and row order included.
// All or nothing, like `sync_objects`.
//
// Cost: when the change replaces whole runs of one file each (the runs, their files and
// their order otherwise staying as they were), only the rows of the changed global ids and
// the edges of the objects that may resolve differently are written again; finding them
// reads every element's file, id and local id and scans every user-field text for
// references (in memory, linear in the list), and their targets are looked up among the
// rows of the ids they name. Any other change (a file's run appearing or going away,
// elements moving within a run) rewrites the index whole.
Status sync_object_changes(IndexDb& db, std::span<const Json> objects, std::span<const Json> removed,
                           std::span<const std::size_t> added);
Status sync_object_changes(IndexDb& db, const StoredObjects& objects, std::span<const Json> removed,
                           std::span<const std::size_t> added);

// Whether `sync_object_changes` writes this change in place rather than rewriting the
// index whole (it may still rewrite it whole when an object has more edges than its rowids
// hold).
bool object_changes_fit_in_place(IndexDb& db, const StoredObjects& objects, std::span<const Json> removed,
                                 std::span<const std::size_t> added);

}  // namespace zymc::db
