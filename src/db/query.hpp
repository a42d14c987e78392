// Running one query text against an index: SQL or one of the dot-commands ".tables",
// ".schema [table]" and ".help".
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "db/index_db.hpp"
#include "db/result.hpp"
#include "json/json.hpp"

namespace zymc::db {

struct QueryResult {
  std::vector<std::string> columns;
  std::vector<std::vector<Json>> rows;  // each as long as `columns`
};

// Bounds on one run, so that no query text can hold a caller or its memory for long: the
// engine is interrupted once `time_limit` has passed, and collecting stops at more than
// `max_rows` rows or more than `max_bytes` bytes of values (a text counts its bytes but
// at least 8, any other value 8). The defaults leave room for every real query over a workspace.
struct QueryLimits {
  std::chrono::milliseconds time_limit{5000};
  std::size_t max_rows = 1'000'000;
  std::size_t max_bytes = std::size_t{256} << 20;
};

// Runs the first statement of `text` (anything after it is ignored) with `parameters`
// bound to ?1, ?2, ...; or a dot-command when the trimmed text begins with ".". The
// statement may change data: read-only checks are the caller's. Column values become
// integers, floats (null when not finite), texts (null when not valid UTF-8) or null.
// Every failure is a text ready to show, a run beyond `limits` too: "query interrupted:
// time limit of 5 s exceeded", "result larger than 1000000 rows", "result larger than
// 268435456 bytes".
Result<QueryResult, std::string> run_query(IndexDb& db, std::string_view text,
                                           const std::vector<std::string>& parameters = {},
                                           const QueryLimits& limits = {});

}  // namespace zymc::db
