/*
 * Decides which rows a query may see, then runs it. query_scope turns the document and the scope
 * into a workspace id, a refusal or neither; run_sql_query_command takes the id with the SQL,
 * replaces a "#id" by its stored text, keeps the TEMP views in place for the run alone, and then
 * renders and counts. The two share no state, so the caller must stop on a refusal itself: the
 * second function sees only the id, and an absent id means every row.
 */
#include "lsp/features/sql_command.hpp"

#include <sqlite3.h>

#include <memory>
#include <utility>

#include "db/query.hpp"
#include "db/statement.hpp"
#include "db/text_table.hpp"
#include "lsp/server.hpp"
#include "lsp/uri.hpp"
#include "lsp/workspace_clash.hpp"
#include "ops/query.hpp"
#include "unicode/unicode.hpp"
#include "workspace/paths.hpp"

namespace zymc::lsp::features {

namespace {

constexpr std::string_view kDropViews = "DROP VIEW IF EXISTS temp.objects; DROP VIEW IF EXISTS temp.edges;";
// What the connection must be like before anything else uses it: writable, no views.
constexpr std::string_view kRestore =
    "PRAGMA query_only = OFF; DROP VIEW IF EXISTS temp.objects; DROP VIEW IF EXISTS temp.edges;";

// `text` as an SQL string literal, by the engine's own quoting.
std::string sql_literal(const std::string& text) {
  // %Q adds the outer quotes and doubles each single quote inside, so it's becomes 'it''s'. The
  // buffer is SQLite's own and must go back through sqlite3_free. When it cannot be allocated the
  // bare word NULL is used, and a comparison with NULL holds for no row, so the views would be
  // empty rather than unlimited.
  std::unique_ptr<char, decltype(&sqlite3_free)> quoted(sqlite3_mprintf("%Q", text.c_str()), &sqlite3_free);
  return quoted ? std::string(quoted.get()) : "NULL";
}

protocol::SqlQueryAnswer failure(std::string message) { return protocol::SqlQueryAnswer::failed(std::move(message)); }

// A count that fails or gives no integer becomes 0 and does not fail the answer: by then the query
// itself has run.
std::int64_t count_rows(db::IndexDb& db, std::string_view table) {
  auto counted = db::run_query(db, "SELECT COUNT(*) FROM " + std::string(table));
  if (!counted || counted.value().rows.empty() || counted.value().rows[0].empty()) return 0;
  const Json& value = counted.value().rows[0][0];
  return value.is_number_integer() ? value.get<std::int64_t>() : 0;
}

// The stored SQL of the Query object `id`, or the answer to give instead.
std::variant<std::string, protocol::SqlQueryAnswer> stored_query(db::IndexDb& db, const std::string& id) {
  // This runs before the views exist and names main.objects, so a stored query is found in
  // whichever workspace holds it, even when its run is then limited to another. The id is bound as
  // ?1, so quotes in it do no harm to the statement. When several rows match, the first is taken.
  auto found = db::run_query(
      db, "SELECT json_extract(data, '$.sql') FROM main.objects WHERE __id = ?1 AND __kind = 'Query'", {id});
  if (!found) return failure("Failed to resolve query '" + id + "': " + found.error());
  if (found.value().rows.empty()) return failure("Query object '" + id + "' not found");
  const Json& sql = found.value().rows[0][0];
  // json_extract gives NULL for an object without the field, so a missing field ends here just as
  // a number does.
  if (!sql.is_string()) return failure("Query object '" + id + "' has no 'sql' field");
  return sql.get<std::string>();
}

// The TEMP views that limit `objects` and `edges` to one workspace, for as long as this
// value lives.
class WorkspaceViews {
 public:
  explicit WorkspaceViews(db::IndexDb& db) : db_(db) {}
  WorkspaceViews(const WorkspaceViews&) = delete;
  WorkspaceViews& operator=(const WorkspaceViews&) = delete;
  // Runs on every way out of the block, also when create was not called or stopped halfway, which
  // is why the drops say IF EXISTS. query_only has to go off first, because SQLite refuses a DROP
  // while it is on. A destructor cannot return the status, so it is discarded.
  ~WorkspaceViews() { (void)db::exec_batch(db_.handle(), std::string(kRestore)); }

  db::Status create(const std::string& literal) {
    // The drops come first because CREATE VIEW fails on a name already taken. The view bodies must
    // say main: a bare `objects` there would find the view itself and be circular. The id is
    // spliced in as a literal because SQLite allows no bound parameters in a view.
    return db::exec_batch(db_.handle(), std::string(kDropViews) +
                                            " CREATE TEMP VIEW objects AS SELECT * FROM main.objects WHERE "
                                            "__workspace = " + literal +
                                            "; CREATE TEMP VIEW edges AS SELECT * FROM main.edges WHERE "
                                            "__workspace = " + literal + ";");
  }

 private:
  db::IndexDb& db_;
};

}  // namespace

QueryScope query_scope(const std::optional<std::string>& document_uri, const std::optional<std::string>& scope,
                       const LspWorkspaceIndex& index) {
  if (!document_uri) {
    log_line("[LSP] No document_uri provided, using raw SQL");
    return {};
  }
  // An absent scope is not equal to "all", so it goes on to the workspace limit, as does any other
  // word; the comparison is exact, so "ALL" does not lift the limit.
  if (scope == "all") {
    log_line("[LSP] Scope is 'all', skipping workspace filter");
    return {};
  }
  // One text serves the three failures below; only the log lines tell them apart.
  const std::string refusal = "Document '" + *document_uri +
                              "' is in no workspace: the query is not run (give the scope \"all\" to query every "
                              "workspace)";
  if (!has_uri_scheme(*document_uri)) {
    log_line("[LSP] Failed to parse URI: " + *document_uri);
    return {std::nullopt, refusal};
  }
  const auto path = file_uri_to_path(*document_uri);
  if (!path) {
    log_line("[LSP] Failed to convert URI to file path: " + *document_uri);
    return {std::nullopt, refusal};
  }
  const std::string shown = workspace::path_to_slash_string(*path);
  const LspWorkspace* ws = workspace_for_uri(*document_uri, index.by_root);
  if (ws == nullptr) {
    log_line("[LSP] No workspace found for file: " + shown + " (workspaces: " + std::to_string(index.by_root.size()) +
             ")");
    log_line("[LSP] Available workspace roots:");
    for (const auto& [root, each] : index.by_root) {
      log_line("[LSP]   - " + each.workspace_id + " (root: " + workspace::path_to_slash_string(each.root_path) + ")");
    }
    return {std::nullopt, refusal};
  }
  if (const LspWorkspace* first = earlier_with_same_id(index, *ws)) {
    log_line("[LSP] Workspace '" + ws->workspace_id + "' of file " + shown + " clashes with the one at " +
             workspace::path_to_slash_string(first->root_path));
    return {std::nullopt, id_clash_message(*ws, *first)};
  }
  log_line("[LSP] Found workspace '" + ws->workspace_id + "' for file: " + shown);
  return {ws->workspace_id, std::nullopt};
}

protocol::SqlQueryAnswer run_sql_query_command(db::IndexDb& db, std::string_view sql,
                                               const std::optional<std::string>& workspace_id) {
  if (sql.empty()) return protocol::SqlQueryAnswer{};
  std::string text(sql);
  // The mark must be the very first byte: "#q1" looks up the id "q1", while " #q1" is run as it
  // stands. The stored text is not looked up again if it starts with "#" itself.
  if (text.front() == '#') {
    auto stored = stored_query(db, text.substr(1));
    if (auto* answer = std::get_if<protocol::SqlQueryAnswer>(&stored)) return std::move(*answer);
    text = std::get<std::string>(std::move(stored));
  }

  // Declared outside the block so that the rows outlive the views: the closing brace destroys
  // `views`, and what follows works on the restored connection.
  std::optional<db::QueryResult> result;
  {
    WorkspaceViews views(db);
    // Blanks before the dot do not matter, so "  .x" counts as a dot-command too. No views are
    // made for one, even with a workspace id.
    const bool dot_command = unicode::trim(text).starts_with(".");
    if (workspace_id && !dot_command) {
      const std::string literal = sql_literal(*workspace_id);
      // Fails closed: without its views the query does not run at all.
      if (auto created = views.create(literal); !created) {
        return failure("Failed to limit the query to workspace '" + *workspace_id + "': " + created.error().message);
      }
      log_line("[LSP] SQL rewritten for workspace '" + *workspace_id + "'");
      log_line("[LSP] Original SQL: " + text);
      log_line("[LSP] Rewritten SQL: " + text + " -- objects and edges read as TEMP views of main.objects and "
               "main.edges WHERE __workspace = " + literal);
    }
    if (dot_command) {
      auto ran = db::run_query(db, text);
      if (!ran) return failure(std::move(ran).error());
      result = std::move(ran).value();
    } else {
      auto ran = ops::run_read_only(db, text);
      if (!ran) return failure(std::move(ran).error().message);
      result = std::move(ran).value();
    }
  }

  // The table first, within what the rows left of the byte bound; then the rows move.
  auto table = db::render_table_within(*result, db::QueryLimits{}.max_bytes);
  if (!table) return failure(std::move(table).error());
  protocol::SqlQueryAnswer answer;
  answer.outcome = protocol::SqlQueryAnswer::Outcome::Ran;
  answer.columns = std::move(result->columns);
  answer.rows = std::move(result->rows);
  answer.table = std::move(table).value();
  answer.objects = count_rows(db, "main.objects");
  answer.edges = count_rows(db, "main.edges");
  return answer;
}

}  // namespace zymc::lsp::features
