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
  // What the rows cost, as counted against `QueryLimits::max_bytes` (see there).
  std::size_t bytes = 0;
};

// Bounds on one run, so that no query text can hold a caller or its memory for long:
// - the running statement is interrupted once `time_limit` has passed, by a timer, so
//   that also a single long step (one function call building a huge text) stops then;
// - no text or blob the statement builds or reads may be longer than `max_value_bytes`
//   ("string or blob too big"), a bound raised for the run to twice the longest row the
//   index holds, so that every stored value (and a row of them) can always be read;
// - collecting stops at more than `max_rows` rows or more than `max_bytes` bytes. The
//   bytes count what the rows really cost: each value as held (the value itself and the
//   bytes of its text) and as written out as JSON text, each row as held and written. A
//   caller that builds more from the rows (a text table) keeps to what is left of the
//   budget.
// The defaults leave room for every real query over a workspace.
struct QueryLimits {
  std::chrono::milliseconds time_limit{5000};
  std::size_t max_rows = 1'000'000;
  std::size_t max_bytes = std::size_t{256} << 20;
  std::size_t max_value_bytes = std::size_t{16} << 20;
};

// The message of a result beyond the byte bound: "result larger than 268435456 bytes".
std::string larger_than_bytes(std::size_t max_bytes);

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
