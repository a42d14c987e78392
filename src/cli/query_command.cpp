// zymc query: one SQL query, typed or stored in a Query object, over a workspace's index.
#include <string>

#include "cli/process.hpp"
#include "cli/roads.hpp"
#include "db/index_db.hpp"
#include "db/page_memory.hpp"
#include "db/query.hpp"
#include "db/sync.hpp"
#include "db/text_table.hpp"
#include "json/json.hpp"
#include "ops/stored_query.hpp"
#include "parser/parser.hpp"
#include "workspace/loaded_workspace.hpp"
#include "workspace/loaders.hpp"

namespace zymc::cli {

namespace {

constexpr const char* kQueryRequired = "error: a QUERY is required";

}  // namespace

int run_query_command(const Query& args, rpc::ThreadPool& pool) {
  std::optional<std::string> path;
  std::string text;
  if (!args.with.empty()) {
    if (!args.workspace) return report_failure(2, kQueryRequired);
    if (args.query) {
      return report_failure(
          2, "error: a positional WORKSPACE and --with are mutually exclusive; pass every workspace as --with");
    }
    text = *args.workspace;
  } else {
    if (!args.workspace || !args.query) return report_failure(2, kQueryRequired);
    path = args.workspace;
    text = *args.query;
  }

  // The index reads no comments, type, syntax, label or position maps of the objects.
  workspace::LoadOptions options(parser::OutputFormat::Standard);
  options.lean = true;
  options.errors_unread = true;  // a query prints none of the load's errors
  options.parallel = &pool.runner();
  auto loaded = workspace::load_cli_workspaces(path, args.with, options);
  if (auto* message = std::get_if<std::string>(&loaded)) return report_failure(2, "error: " + *message);
  // The process ends right after this road: the workspace and the index are not taken
  // apart.
  const workspace::LoadedWorkspace& ws = keep_until_exit(std::get<workspace::LoadedWorkspace>(std::move(loaded)));

  // The memory of the index's pages is cleared on every core before the index is written,
  // not page by page while it is.
  db::reserve_page_memory(db::index_bytes_estimate(ws.objects, &pool.runner()), &pool.runner());

  // The index refuses statements that reach files (ATTACH, VACUUM INTO), so neither typed
  // SQL nor a stored query taken from the workspace's own files can write outside memory.
  auto opened = db::open_index_db();
  if (!opened) return report_failure(1, "Error: " + opened.error().message);
  db::IndexDb& db = keep_until_exit(std::move(opened).value());
  if (auto synced = db::sync_objects(db, ws.objects, &pool.runner()); !synced)
    return report_failure(1, "Error: " + synced.error().message);

  if (!text.empty() && text.front() == '#') {
    const std::string id = text.substr(1);
    const ops::StoredQuery stored = ops::find_stored_query(ws.objects, id);
    if (stored.first == nullptr) return report_failure(1, "Error: Query object '" + id + "' not found");
    if (stored.first_sql == nullptr) return report_failure(1, "Error: Query object '" + id + "' has no 'sql' field");
    text = *stored.first_sql;
  }

  auto result = db::run_query(db, text);
  if (!result) return report_failure(1, "Error: " + result.error());

  if (args.format == "json") {
    Json out = Json::object();
    out["columns"] = result->columns;
    Json rows = Json::array();
    for (auto& row : result->rows) rows.push_back(Json(std::move(row)));
    out["rows"] = std::move(rows);
    if (!write_stdout(json::dump(out, true) + "\n")) return kFatalStatus;
  } else {
    auto table = db::render_table_within(*result, db::QueryLimits{}.max_bytes);
    if (!table) return report_failure(1, "Error: " + table.error());
    if (!write_stdout(*table)) return kFatalStatus;
  }
  return 0;
}

}  // namespace zymc::cli
