// Filling the index from a list of objects.
#pragma once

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
Status sync_objects(IndexDb& db, std::span<const Json> objects);

// Brings an index that holds what `sync_objects` gave for an earlier list of objects to
// what it gives for `objects`, the list after a change: `removed` are the elements that
// left it (as they were) and `added` the positions in `objects` of those that entered;
// every other element is unchanged and kept its order relative to the others. The rows
// and edges are then those of a full sync of `objects`; only the storage order of the
// rows (what a query without ORDER BY sees, and the rowids) follows the history of the
// changes. All or nothing, like `sync_objects`.
//
// Cost: the rows of the changed global ids and the edges of the objects that may resolve
// differently are written again; finding them reads every element's key texts and scans
// every user-field text for references (in memory, linear in the list). A later speed
// issue can keep an index of the references to narrow that scan.
Status sync_object_changes(IndexDb& db, std::span<const Json> objects, std::span<const Json> removed,
                           std::span<const std::size_t> added);

}  // namespace zymc::db
