#include "lsp/session/rescan.hpp"

#include "lsp/discovery.hpp"
#include "lsp/document_loading.hpp"
#include "lsp/session/text_sync.hpp"
#include "lsp/sqlite_sync.hpp"
#include "lsp/uri.hpp"

namespace zymc::lsp {

void notify_workspace_updated(LspServer& server) { server.client->notify(kWorkspaceUpdated, Json::object()); }

namespace {

// Whether the diagnostics last published for a cached document may differ from what it
// gets now. A document read from disk, or one whose file the index does not hold, is not
// what the index's reference keys describe: it is always diagnosed again. One outside every
// workspace reads nothing of the index.
bool diagnosis_concerned(const LspServer& server, const std::string& uri, const CachedDocument& entry) {
  if (!entry.open) return true;
  const auto file = canonical_file_uri(uri);
  if (!file) return false;
  std::shared_lock lock(server.workspace_index.mutex);
  const LspWorkspace* ws = workspace_for_uri(uri, server.workspace_index.value.by_root);
  if (ws == nullptr) return false;
  return !ws->file_ids.contains(*file) || server.diagnosis_marks.marked(*file);
}

}  // namespace

void republish_documents(LspServer& server, std::optional<std::string_view> except) {
  const bool everything = server.diagnosis_marks.take_everything();
  for (const auto& [uri, entry] : server.documents.entries()) {
    if (except && uri == *except) continue;
    if (!everything && !diagnosis_concerned(server, uri, entry)) continue;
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
    std::uint64_t ticket = 0;
    std::optional<std::string> text;
    std::optional<std::int64_t> version;
    bool newer_text = false;  // the editor's text is newer than the build the index holds
    if (!entry.open) {
      ticket = server.documents.ticket();
      text = read_folder_file(server, uri);
    } else if (auto editor = server.documents.retake_editor_text(uri)) {
      // The editor's newest text, which a build in progress may not have stored yet: this
      // rebuild takes its place.
      ticket = editor->ticket;
      version = editor->version;
      newer_text = *editor->text != entry.document->text;
      text = *editor->text;
    } else {
      continue;  // closed meanwhile
    }
    if (!text) {
      if (server.documents.forget(uri, entry.generation, ticket)) {
        server.documents.send_if_latest(uri, ticket, [&] { publish_diagnostics(*server.client, uri, {}); });
      }
      continue;
    }
    auto document = build_document(server, uri, std::move(*text));
    if (!server.documents.rebuild(uri, entry.generation, document, ticket, version)) continue;
    server.documents.announce_ids(uri, collect_object_ids(document->parsed_objects));
    if (newer_text) update_index_for(server, uri, *document, ticket);
    publish_document(server, uri, *document, ticket);
  }
  notify_workspace_updated(server);
  log_line("[LSP] Rescan notification sent");
}

}  // namespace zymc::lsp
