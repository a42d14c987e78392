// The read-only SQL query operation: one query (typed, or stored in a Query object) over
// the index of a context, answered as an offset page of row maps.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "json/json.hpp"
#include "ops/index_context.hpp"

namespace zymc::ops {

// The verdict of the read-only pre-check.
struct ReadOnlyCheck {
  enum class Outcome { Pass, Defer, Refuse };
  Outcome outcome = Outcome::Pass;
  std::string message;  // the refusal message, or the engine's message for a deferral
};

// Splits `sql` into statements by compiling each in turn on the index's connection, with
// an extra authorizer that allows only reading. Compiles nothing that runs.
ReadOnlyCheck check_read_only(db::IndexDb& db, std::string_view sql);

Json query_sql(IndexContext& ctx, std::string_view sql, std::optional<std::uint32_t> limit,
               std::optional<std::uint32_t> offset);

}  // namespace zymc::ops
