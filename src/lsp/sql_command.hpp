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

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "db/index_db.hpp"
#include "json/json.hpp"
#include "lsp/workspace_index.hpp"

namespace zymc::lsp {

// The workspace whose rows the query may see: the one holding the document's file, unless
// no document is named, the scope is "all", or no workspace holds it (then none: every
// row). Writes what it decides to standard error.
std::optional<std::string> query_workspace(const std::optional<std::string>& document_uri,
                                           const std::optional<std::string>& scope,
                                           const std::map<std::string, LspWorkspace>& by_root);

// Runs the SQL (the caller holds the database lock) and answers
// {"success": true, "columns", "rows", "row_count", "table", "stats": {"objects", "edges"}},
// {"success": false, "error"}, or {"error": "No SQL query provided"} for an empty text.
// Statements that are not read-only queries are refused; dot-commands answer as
// `db::run_query` answers them; `stats` always counts the whole index.
Json run_sql_query_command(db::IndexDb& db, std::string_view sql, const std::optional<std::string>& workspace_id);

}  // namespace zymc::lsp
