// zymc query: one SQL query, typed or stored in a Query object, over a workspace's index.
#include <string>

#include "cli/process.hpp"
#include "cli/roads.hpp"
#include "db/index_db.hpp"
#include "db/query.hpp"
#include "db/sync.hpp"
#include "db/text_table.hpp"
#include "json/json.hpp"
#include "parser/parser.hpp"
#include "refs/object_keys.hpp"
#include "syntax/system_keys.hpp"
#include "workspace/loaded_workspace.hpp"
#include "workspace/loaders.hpp"

namespace zymc::cli {

namespace {

constexpr const char* kQueryRequired = "error: a QUERY is required";

// The SQL of a stored query "#id": the "sql" text of the first object of kind "Query"
// with that id; otherwise the message of the failure.
std::variant<std::string, std::string> stored_query_sql(const std::vector<Json>& objects, const std::string& id) {
  for (const Json& o : objects) {
    const Json* oid = refs::find_key(o, keys::kId);
    if (oid == nullptr || !oid->is_string() || oid->get_ref<const std::string&>() != id) continue;
    const Json* kind = refs::find_key(o, keys::kKind);
    if (kind == nullptr || !kind->is_string() || kind->get_ref<const std::string&>() != "Query") continue;
    const Json* sql = refs::find_key(o, "sql");
    if (sql == nullptr || !sql->is_string()) {
      return std::variant<std::string, std::string>(std::in_place_index<1>,
                                                    "Query object '" + id + "' has no 'sql' field");
    }
    return std::variant<std::string, std::string>(std::in_place_index<0>, sql->get<std::string>());
  }
  return std::variant<std::string, std::string>(std::in_place_index<1>, "Query object '" + id + "' not found");
}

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
  options.parallel = &pool.runner();
  auto loaded = workspace::load_cli_workspaces(path, args.with, options);
  if (auto* message = std::get_if<std::string>(&loaded)) return report_failure(2, "error: " + *message);
  // The process ends right after this road: the workspace and the index are not taken
  // apart.
  const workspace::LoadedWorkspace& ws = keep_until_exit(std::get<workspace::LoadedWorkspace>(std::move(loaded)));

  // The index refuses statements that reach files (ATTACH, VACUUM INTO), so neither typed
  // SQL nor a stored query taken from the workspace's own files can write outside memory.
  auto opened = db::open_index_db();
  if (!opened) return report_failure(1, "Error: " + opened.error().message);
  db::IndexDb& db = keep_until_exit(std::move(opened).value());
  if (auto synced = db::sync_objects(db, ws.objects); !synced)
    return report_failure(1, "Error: " + synced.error().message);

  if (!text.empty() && text.front() == '#') {
    auto sql = stored_query_sql(ws.objects, text.substr(1));
    if (sql.index() == 1) return report_failure(1, "Error: " + std::get<1>(sql));
    text = std::get<0>(std::move(sql));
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
    if (!write_stdout(db::render_table(*result))) return kFatalStatus;
  }
  return 0;
}

}  // namespace zymc::cli
