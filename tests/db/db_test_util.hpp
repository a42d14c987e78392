// Shared helpers of the index database tests.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "db/index_db.hpp"
#include "db/query.hpp"
#include "db/sync.hpp"
#include "json/json.hpp"

namespace zymc::db::testing {

inline IndexDb open_db() {
  auto db = open_index_db();
  if (!db) ADD_FAILURE() << "open_index_db failed: " << db.error().message;
  return std::move(db).value();
}

// Runs SQL that must succeed. The time limit is the runner's own concern (its tests set
// it); here it only has to leave room for a sanitized build on a busy machine.
inline QueryResult query(IndexDb& db, const std::string& sql,
                         const std::vector<std::string>& params = {}) {
  QueryLimits limits;
  limits.time_limit = std::chrono::minutes(10);
  auto result = run_query(db, sql, params, limits);
  if (!result) {
    ADD_FAILURE() << "query failed: " << sql << ": " << result.error();
    return {};
  }
  return std::move(result).value();
}

// The rows of a query as one JSON array of arrays, for compact comparisons.
inline Json rows_json(IndexDb& db, const std::string& sql) {
  Json rows = Json::array();
  for (auto& row : query(db, sql).rows) rows.push_back(Json(row));
  return rows;
}

inline Json parse_json(const std::string& text) {
  auto parsed = json::parse(text);
  if (!parsed.value) ADD_FAILURE() << "bad JSON in test: " << parsed.error;
  return parsed.value.value_or(Json());
}

inline void sync_ok(IndexDb& db, const Json& objects) {
  auto st = sync_objects(db, objects.get_ref<const Json::array_t&>());
  ASSERT_TRUE(st.ok()) << st.error().message;
}

}  // namespace zymc::db::testing
