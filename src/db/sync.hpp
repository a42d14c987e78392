// Filling the index from a list of objects.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "db/index_db.hpp"
#include "db/result.hpp"
#include "json/json.hpp"

namespace zymc::db {

// "[[#x]]" stands for x; any other text (also one shorter than the two markers) for itself.
std::string_view unwrap_reference(std::string_view text);

// The compact JSON map of an object's user fields (keys not beginning with "__"), in the
// object's key order; "{}" when it has none or is not a map.
std::string user_fields_json(const Json& object);

// Makes the index hold exactly `objects`: empties both tables, writes one `objects` row per
// element (a later element with the same key or global id replaces the earlier row), then
// the reference edges of every element. All or nothing: on failure the index keeps its
// previous content and the first engine error is returned. Elements that are not maps give
// a row with empty key texts and no edges.
Status sync_objects(IndexDb& db, std::span<const Json> objects);

}  // namespace zymc::db
