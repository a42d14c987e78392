// The workspace SQL command of the language server ("zymc.runSqlQuery"): one SQL text, or
// the SQL of a stored Query object ("#id"), run read-only over the server's index and, when
// the editor names a document of a workspace, over that workspace's rows only.
//
// The limit does not rewrite the SQL. For the run, TEMP views named `objects` and `edges`
// select the workspace's rows of `main.objects` and `main.edges`; unqualified names find
// the TEMP views first, so every join, subquery, window and common table expression reads
// the workspace alone, and the SQL runs as written. The views are dropped again on every
// path before anything else uses the connection. A name written `main.objects` reads past
// the views, over every workspace.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "db/index_db.hpp"
#include "lsp/protocol/results.hpp"
#include "lsp/workspace_index.hpp"

namespace zymc::lsp::features {

// The rows a query may see.
struct QueryScope {
  std::optional<std::string> workspace_id;  // that workspace's rows only; absent: every row
  std::optional<std::string> refusal;       // when set the query is not run: the answer's error
};

// The scope of a query: every row when no document is named or the scope is "all";
// otherwise the rows of the workspace whose root holds the document's file. A document in
// no workspace (not a file URI, a file outside every root) is refused, as is one of a
// workspace whose id another workspace found before it declares (the SQL copy holds that
// other one's rows). Writes what it decides to standard error.
QueryScope query_scope(const std::optional<std::string>& document_uri, const std::optional<std::string>& scope,
                       const LspWorkspaceIndex& index);

// Runs the SQL (the caller holds the database lock) and answers
// {"success": true, "columns", "rows", "row_count", "table", "stats": {"objects", "edges"}},
// {"success": false, "error"}, or {"error": "No SQL query provided"} for an empty text.
// Statements that are not read-only queries are refused; dot-commands answer as
// `db::run_query` answers them; `stats` always counts the whole index.
protocol::SqlQueryAnswer run_sql_query_command(db::IndexDb& db, std::string_view sql,
                                               const std::optional<std::string>& workspace_id);

}  // namespace zymc::lsp::features
