// Running one query text against an index: SQL or one of the dot-commands ".tables",
// ".schema [table]" and ".help".
#pragma once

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

// Runs the first statement of `text` (anything after it is ignored) with `parameters`
// bound to ?1, ?2, ...; or a dot-command when the trimmed text begins with ".". The
// statement may change data: read-only checks are the caller's. Column values become
// integers, floats (null when not finite), texts (null when not valid UTF-8) or null.
// Every failure is a text ready to show.
Result<QueryResult, std::string> run_query(IndexDb& db, std::string_view text,
                                           const std::vector<std::string>& parameters = {});

}  // namespace zymc::db
