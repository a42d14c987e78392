/*
 * Answers the client's commands from the SQLite copy, the workspace index and the document cache.
 * `run_command` picks the handler by the exact command name. The tree and the SQL command first
 * sync the SQLite copy, then use the index and the database under their own locks, one after the
 * other and not together. The tree takes its entries from the database and its folders from the
 * index; the SQL command takes its scope from the index before it runs the statement.
 */
#include "lsp/features/commands.hpp"

#include <sqlite3.h>

#include <optional>
#include <string>
#include <string_view>

#include "lsp/features/sql_command.hpp"
#include "lsp/sqlite_sync.hpp"
#include "refs/object_keys.hpp"
#include "rpc/cancellation.hpp"
#include "tree/builders.hpp"
#include "workspace/paths.hpp"

namespace zymc::lsp::features {

namespace {

std::string text_or_empty(const Json& entry, const char* key) {
  const Json* value = refs::find_key(entry, key);
  return value != nullptr && value->is_string() ? value->get<std::string>() : std::string();
}

// The "/"-joined path of `file` below `folder`, or absent when it does not lie there.
std::optional<std::string> relative_text(const std::filesystem::path& file, const std::filesystem::path& folder) {
  // Tested first because `lexically_relative` would give a path with ".." for a file outside the
  // folder.
  if (!workspace::path_starts_with(file, folder)) return std::nullopt;
  return workspace::path_to_slash_string(file.lexically_relative(folder));
}

// The loaded workspace a tree entry stands for: of the workspaces declaring its id, the
// first that has its file; else the only one declaring it.
const LspWorkspace* entry_workspace(const LspWorkspaceIndex& index, const std::string& id, const std::string& file) {
  // The result points into the index, so the caller must hold the index lock for as long as it
  // uses it.
  auto listed = index.by_id.find(id);
  if (listed == index.by_id.end()) return nullptr;
  for (const LspWorkspace* ws : listed->second) {
    for (const auto& path : ws->file_paths) {
      // An absent path compares unequal to any text, even an empty `file`, so files outside the
      // folder never match.
      if (relative_text(path, ws->folder_path) == file) return ws;
    }
  }
  // When several workspaces declare the id and none has the file, there is no way to choose, and
  // the entry gets no folder.
  return listed->second.size() == 1 ? listed->second.front() : nullptr;
}

Json workspace_tree(LspServer& server, const protocol::WorkspaceTreeArguments& arguments) {
  const std::string mode = arguments.mode.value_or("namespace");
  sync_sqlite(server, SyncWait::ForDatabase);
  Json tree;
  {
    // Held only while the tree is built; the tree is a separate value that is completed after the
    // database is free for others.
    std::lock_guard lock(server.db.mutex);
    tree = tree::build_tree(server.db.value, tree::tree_mode_from_word(mode));
  }
  // Points into `tree`, so the loop below changes the answer in place. A tree without a list of
  // workspaces goes back as it was built.
  Json* entries = tree.is_object() && tree.contains("workspaces") ? &tree["workspaces"] : nullptr;
  if (entries == nullptr || !entries->is_array()) return tree;
  std::shared_lock lock(server.workspace_index.mutex);
  for (Json& entry : *entries) {
    if (!entry.is_object()) continue;
    const std::string id = text_or_empty(entry, "id");
    const std::string file = text_or_empty(entry, "file");
    const LspWorkspace* ws = entry_workspace(server.workspace_index.value, id, file);
    if (ws == nullptr) {
      log_line("[LSP Tree] no workspace root for " + id + " (" + file + "); entry sent without projectRoot");
      continue;
    }
    entry["projectRoot"] = ws->folder_path.string();
  }
  return tree;
}

protocol::CommandAnswer sql_query(LspServer& server, const protocol::SqlQueryArguments& arguments) {
  const std::string& sql = arguments.sql;
  if (sql.empty()) return run_sql_query_command(server.db.value, sql, std::nullopt);
  sync_sqlite(server, SyncWait::ForDatabase);
  QueryScope scope;
  {
    std::shared_lock lock(server.workspace_index.mutex);
    scope = query_scope(arguments.document_uri, arguments.scope, server.workspace_index.value);
  }
  // Answered before the database lock is requested, so a refusal does not wait for another
  // request's statement.
  if (scope.refusal) return protocol::SqlQueryAnswer::failed(std::move(*scope.refusal));
  std::lock_guard lock(server.db.mutex);
  // A request cancelled while it waited runs nothing; one cancelled while its statement
  // runs stops the statement (the interrupt is armed only while this request holds the
  // database, so it never stops another's).
  if (rpc::current_request_cancelled()) return std::monostate();
  sqlite3* handle = server.db.value.handle();
  // Declared after the lock so that it is destroyed before it: the interrupt is disarmed while the
  // database still belongs to this request.
  const auto interrupt = rpc::arm_current_request([handle] { sqlite3_interrupt(handle); });
  return run_sql_query_command(server.db.value, sql, scope.workspace_id);
}

// A value of an object for the report: its text, or "?".
std::string shown(const Json& object, const char* key) {
  // Parsed values need not be objects, and only an object is searched for the key.
  const Json* value = object.is_object() ? refs::find_key(object, key) : nullptr;
  return value != nullptr && value->is_string() ? value->get<std::string>() : "?";
}

std::string index_report(LspServer& server) {
  std::string report = "=== ZYMC Workspace Index ===\n\n";
  // Held until the report is returned, because the loop reads the workspaces in place rather than
  // from a copy.
  std::shared_lock lock(server.workspace_index.mutex);
  const auto& by_root = server.workspace_index.value.by_root;
  if (by_root.empty()) report += "No workspaces found!\n";
  for (const auto& [root, ws] : by_root) {
    report += "Workspace: '" + ws.workspace_id + "'\n";
    report += "  Root: " + ws.root_path.string() + "\n";
    report += "  Files: " + std::to_string(ws.file_paths.size()) + "\n";
    // Counts ids, while the loop below writes a line per object: an id with two objects adds 1
    // here and two lines there.
    report += "  Objects (" + std::to_string(ws.id_map.size()) + "):\n";
    for (const auto& [id, objects] : ws.id_map) {
      for (const Json& object : objects) {
        report += "    - " + id + " [" + shown(object, "__kind") + "] in " + shown(object, "__file") + "\n";
      }
    }
    report += "\n";
  }
  report += "=== Open Documents ===\n\n";
  // `entries` returns copies that share their documents, so the cache may change while the report
  // is written. On a thread with a pin they are the pinned entries.
  for (const auto& [uri, entry] : server.documents.entries()) {
    report += "Document: " + uri + "\n";
    report += "  Objects: " + std::to_string(entry.document->parsed_objects.size()) + "\n";
    for (const Json& object : entry.document->parsed_objects) {
      report += "    - " + shown(object, "__id") + " [" + shown(object, "__kind") + "]\n";
    }
  }
  return report;
}

}  // namespace

// Only the tree and the SQL command return data. The index report travels as a log message, so its
// command ends in the same null answer as an unknown name.
protocol::CommandAnswer run_command(LspServer& server, const protocol::ExecuteCommandParams& params) {
  const std::string& command = params.command;
  if (command == "zymc.getWorkspaceTree") return workspace_tree(server, params.tree);
  if (command == "zymc.runSqlQuery") return sql_query(server, params.sql);
  if (command == "zymc.dumpIndex") {
    // Built under the locks, sent after they are released.
    std::string report = index_report(server);
    log_message(*server.client, MessageType::Info, std::move(report));
  }
  return std::monostate();
}

}  // namespace zymc::lsp::features
