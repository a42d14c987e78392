// The read-only SQL query operation: one query (typed, or stored in a Query object) over
// the index of a context, answered as an offset page of row maps.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "db/query.hpp"
#include "db/result.hpp"
#include "json/json.hpp"
#include "ops/error.hpp"
#include "ops/index_context.hpp"
#include "refs/pages.hpp"

namespace zymc::ops {

// The verdict of the read-only pre-check.
struct ReadOnlyCheck {
  enum class Outcome {
    Pass,
    Defer,    // does not compile but reads like a query: left to the engine, run read-only
    Refuse,   // not a read-only query
    Invalid,  // does not compile: nothing of it runs
  };
  Outcome outcome = Outcome::Pass;
  std::string message;  // the refusal message, or the engine's message for a deferral or a compile error
};

// Splits `sql` into statements by compiling each in turn on the index's connection, with
// an extra authorizer that allows only reading. Compiles nothing that runs.
ReadOnlyCheck check_read_only(db::IndexDb& db, std::string_view sql);

// Why a read-only run gave no result.
struct ReadOnlyFailure {
  enum class Kind {
    Refused,          // the pre-check found a statement that is not a read-only query
    RefusedByEngine,  // the engine, with query_only on, refused to write
    Failed,           // any other failure of the run
  };
  Kind kind = Kind::Failed;
  std::string message;  // the refusal, or the runner's own message
};

// Runs one query text read-only: the pre-check, then the runner with the engine's
// query_only on (turned off again on every path). Shared by every road that runs SQL
// from outside.
db::Result<db::QueryResult, ReadOnlyFailure> run_read_only(db::IndexDb& db, std::string_view text);

// A window of a query's rows, each as long as `columns`.
struct QueryPage {
  std::vector<std::string> columns;
  refs::Paginated<std::vector<Json>> rows;
};

Outcome<QueryPage> query_sql(IndexContext& ctx, std::string_view sql, std::optional<std::uint32_t> limit,
                             std::optional<std::uint32_t> offset);

}  // namespace zymc::ops
