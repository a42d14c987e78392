// Stored queries: the objects of kind "Query" that a "#id" text names, and their SQL.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "json/json.hpp"

namespace zymc::ops {

// What the objects hold for one stored-query id, in load order: the first object with
// that `__id` and `__kind` "Query", and the first such object whose "sql" is a text. The
// command line runs the first object's SQL and reports it missing; the query tool runs
// the first SQL text found and passes over objects without one.
struct StoredQuery {
  const Json* first = nullptr;             // null: no Query object has the id
  const std::string* first_sql = nullptr;  // the first object's "sql", when it is a text
  const std::string* any_sql = nullptr;    // the first "sql" text of any of them
};

StoredQuery find_stored_query(const std::vector<Json>& objects, std::string_view id);

}  // namespace zymc::ops
