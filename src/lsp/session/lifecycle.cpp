#include "lsp/session/lifecycle.hpp"

#include "lsp/discovery.hpp"
#include "lsp/params.hpp"
#include "lsp/session/watch_loop.hpp"

namespace zymc::lsp {

namespace {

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

Json initialize_result(const MethodTable& methods) {
  const auto serves = [&](const char* method) { return methods.requests.contains(method); };
  Json sync = Json::object();
  sync["openClose"] = true;
  sync["change"] = 1;
  Json save = Json::object();
  save["includeText"] = true;
  sync["save"] = std::move(save);

  Json capabilities = Json::object();
  capabilities["textDocumentSync"] = std::move(sync);
  if (serves("textDocument/hover")) capabilities["hoverProvider"] = true;
  if (serves("textDocument/completion")) {
    Json completion = Json::object();
    completion["triggerCharacters"] = Json::array({"[", "#", ":", "."});
    capabilities["completionProvider"] = std::move(completion);
  }
  if (serves("textDocument/definition")) capabilities["definitionProvider"] = true;
  if (serves("textDocument/references")) capabilities["referencesProvider"] = true;
  if (serves("textDocument/documentSymbol")) capabilities["documentSymbolProvider"] = true;
  if (serves("workspace/symbol")) capabilities["workspaceSymbolProvider"] = true;
  if (serves("textDocument/codeAction")) capabilities["codeActionProvider"] = true;
  if (serves("textDocument/rename")) {
    Json rename = Json::object();
    rename["prepareProvider"] = true;
    capabilities["renameProvider"] = std::move(rename);
  }
  if (serves("workspace/executeCommand")) {
    Json commands = Json::object();
    commands["commands"] = Json::array({"zymc.dumpIndex"});
    capabilities["executeCommandProvider"] = std::move(commands);
  }
  Json result = Json::object();
  result["capabilities"] = std::move(capabilities);
  return result;
}

Json initialize(LspServer& server, const Json& params, const MethodTable& methods) {
  index_workspaces(server, folders_of(params));
  return initialize_result(methods);
}

void initialized(LspServer& server, const Json& /*params*/) {
  std::size_t loaded = 0;
  {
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
