#include "lsp/rescan.hpp"

#include "lsp/discovery.hpp"
#include "lsp/sqlite_sync.hpp"
#include "lsp/text_sync.hpp"

namespace zymc::lsp {

void notify_workspace_updated(LspServer& server) { server.client->notify(kWorkspaceUpdated, Json::object()); }

void republish_documents(LspServer& server, std::optional<std::string_view> except) {
  for (const auto& [uri, entry] : server.documents.entries()) {
    if (except && uri == *except) continue;
    publish_document(server, uri, *entry.document, entry.generation);
  }
}

void rescan_workspaces(LspServer& server) {
  std::lock_guard one_at_a_time(server.rescan_mutex);
  log_line("[LSP] Rescanning workspaces...");
  WorkspaceFolders folders;
  {
    std::shared_lock lock(server.workspace_folders.mutex);
    folders = server.workspace_folders.value;
  }
  if (!folders) {
    log_line("[LSP] No workspace folders to rescan");
    return;
  }
  const auto cached = server.documents.entries();
  index_workspaces(server, folders);
  log_line("[LSP] Rescan complete, syncing SQLite...");
  sync_sqlite(server);
  log_line("[LSP] SQLite synced after rescan");

  for (const auto& [uri, entry] : cached) {
    const std::uint64_t ticket = server.documents.ticket();
    std::optional<std::string> text;
    if (entry.open) {
      text = entry.document->text;
    } else {
      text = read_folder_file(server, uri);
    }
    if (!text) {
      if (server.documents.forget(uri, entry.generation, ticket)) {
        server.documents.send_if_latest(uri, ticket, [&] { publish_diagnostics(*server.client, uri, Json::array()); });
      }
      continue;
    }
    auto document = build_document(server, uri, std::move(*text));
    if (!server.documents.rebuild(uri, entry.generation, document, ticket)) continue;
    server.documents.announce_ids(uri, collect_object_ids(document->parsed_objects));
    publish_document(server, uri, *document, ticket);
  }
  notify_workspace_updated(server);
  log_line("[LSP] Rescan notification sent");
}

}  // namespace zymc::lsp
