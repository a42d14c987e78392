/*
 * Carries a session from the client's initialize request to its initialized notification. The
 * first indexes the workspace folders and answers with capabilities derived from the method table;
 * the second counts the loaded workspaces, starts the server's own watcher and asks the client to
 * watch as well. The count is of the index filled by the first, so initialize has to come before
 * initialized.
 */
#include "lsp/session/lifecycle.hpp"

#include "lsp/discovery.hpp"
#include "lsp/params.hpp"
#include "lsp/protocol/write.hpp"
#include "lsp/session/watch_loop.hpp"

namespace zymc::lsp {

namespace {

// No list, or a value that is not an array, gives nullopt, which is distinct from an empty list.
// An entry without a text `uri` is skipped and a missing name becomes empty: two entries, one of
// them with only a name, give one folder.
WorkspaceFolders folders_of(const Json& params) {
  const Json* list = member(params, "workspaceFolders");
  if (list == nullptr || !list->is_array()) return std::nullopt;
  std::vector<WorkspaceFolder> folders;
  for (const Json& folder : *list) {
    auto uri = text_member(folder, "uri");
    if (!uri) continue;
    folders.push_back({std::move(*uri), text_member(folder, "name").value_or("")});
  }
  return folders;
}

Json watch_registration() {
  Json watcher = Json::object();
  watcher["globPattern"] = "**/*.zym.md";
  Json options = Json::object();
  options["watchers"] = Json::array({std::move(watcher)});
  Json registration = Json::object();
  registration["id"] = kWatchRegistrationId;
  registration["method"] = "workspace/didChangeWatchedFiles";
  registration["registerOptions"] = std::move(options);
  Json params = Json::object();
  params["registrations"] = Json::array({std::move(registration)});
  return params;
}

}  // namespace

protocol::InitializeResult initialize_result(const MethodTable& methods) {
  // Looks at the table as it is now, so the request handlers must be complete before this runs; a
  // method added later would not be announced.
  const auto serves = [&](const char* method) { return methods.requests.contains(method); };
  protocol::ServerCapabilities c;
  c.hover = serves("textDocument/hover");
  if (serves("textDocument/completion")) c.completion_triggers = std::vector<std::string>{"[", "#", ":", "."};
  c.definition = serves("textDocument/definition");
  c.references = serves("textDocument/references");
  c.document_symbol = serves("textDocument/documentSymbol");
  c.workspace_symbol = serves("workspace/symbol");
  c.code_action = serves("textDocument/codeAction");
  c.rename = serves("textDocument/rename");
  if (serves("workspace/executeCommand")) c.commands = std::vector<std::string>{"zymc.dumpIndex"};
  return protocol::InitializeResult{std::move(c)};
}

RequestOutcome initialize(LspServer& server, const Json& params, const MethodTable& methods) {
  index_workspaces(server, folders_of(params));
  return protocol::result_text(initialize_result(methods));
}

void initialized(LspServer& server, const Json& /*params*/) {
  std::size_t loaded = 0;
  {
    // Held for the count alone, so that the index is free again before the watcher starts and the
    // client is called.
    std::shared_lock lock(server.workspace_index.mutex);
    loaded = server.workspace_index.value.by_root.size();
  }
  start_file_watcher(server);
  server.client->request("client/registerCapability", watch_registration(), [](const ClientAnswer& answer) {
    if (!answer.ok) log_line("[LSP] Failed to register file watcher: " + json::dump(answer.error, false));
  });
  log_message(*server.client, MessageType::Info,
              "ZYMC LSP initialized with " + std::to_string(loaded) + " workspace(s)");
}

}  // namespace zymc::lsp
