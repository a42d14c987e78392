#include "lsp/session/file_changes.hpp"

#include <vector>

#include "lsp/document_loading.hpp"
#include "lsp/params.hpp"
#include "lsp/session/rescan.hpp"
#include "lsp/session/text_sync.hpp"
#include "lsp/sqlite_sync.hpp"
#include "lsp/uri.hpp"
#include "unicode/unicode.hpp"

namespace zymc::lsp {

namespace {

constexpr std::string_view kZymSuffix = ".zym.md";
constexpr std::string_view kReadmeSuffix = "readme.zym.md";

bool is_readme_path(std::string_view path) { return unicode::to_lower(path).ends_with(kReadmeSuffix); }

// The ids of the URI that the other documents were last diagnosed against: those
// announced last, else those of the cached document, else none.
IdSet ids_before(const LspServer& server, const std::string& uri) {
  if (auto announced = server.documents.announced_ids(uri)) return *announced;
  if (auto cached = server.documents.find(uri)) return collect_object_ids(cached->document->parsed_objects);
  return {};
}

// Records the document's ids as announced; true when they differ from `before`.
bool announce(LspServer& server, const std::string& uri, const OpenDocument& document, const IdSet& before) {
  IdSet ids = collect_object_ids(document.parsed_objects);
  const bool changed = ids != before;
  server.documents.announce_ids(uri, std::move(ids));
  return changed;
}

struct FileChange {
  std::string uri;
  std::uint64_t type = 0;
};

std::vector<FileChange> changes_of(const Json& params) {
  std::vector<FileChange> changes;
  const Json* list = member(params, "changes");
  if (list == nullptr || !list->is_array()) return changes;
  for (const Json& change : *list) {
    auto uri = text_member(change, "uri");
    if (uri) changes.push_back({std::move(*uri), unsigned_member(change, "type")});
  }
  return changes;
}

void sync_logged(LspServer& server, const std::string& step) {
  log_line("[LSP] " + step + ": syncing SQLite...");
  sync_sqlite(server);
  log_line("[LSP] " + step + ": SQLite synced");
}

}  // namespace

std::string change_type_name(std::uint64_t type) {
  switch (type) {
    case kFileCreated:
      return "CREATED";
    case kFileChanged:
      return "CHANGED";
    case kFileDeleted:
      return "DELETED";
    default:
      return "FileChangeType(" + std::to_string(type) + ")";
  }
}

bool is_ignore_file_path(std::string_view path) {
  return path == ".zymcignore" || path.ends_with("/.zymcignore") || path.ends_with("\\.zymcignore");
}

bool is_structural_change(std::string_view path, std::uint64_t type) {
  if (is_ignore_file_path(path)) return true;
  if (!path.ends_with(kZymSuffix)) return false;
  return type == kFileCreated || type == kFileDeleted || (type == kFileChanged && is_readme_path(path));
}

void did_save(LspServer& server, const Json& params) {
  const auto uri = text_document_uri(params);
  if (!uri) return;
  log_line("[LSP] did_save: " + *uri);
  if (is_readme_path(uri_path_text(*uri))) {
    log_line("[LSP] did_save: readme.zym.md changed, rescanning...");
    rescan_workspaces(server);
    return;
  }

  const IdSet before = ids_before(server, *uri);
  std::optional<std::string> text = text_member(params, "text");
  if (!text) text = read_folder_file(server, *uri);
  bool ids_changed = false;
  if (text) {
    const EditorText editor =
        server.documents.take_editor_text(*uri, std::make_shared<const std::string>(*text), std::nullopt);
    const std::uint64_t ticket = editor.ticket;
    auto document = build_document(server, *uri, std::move(*text));
    if (server.documents.store(*uri, document, ticket, TextSource::Editor, editor.version)) {
      ids_changed = announce(server, *uri, *document, before);
      update_index_for(server, *uri, *document, ticket);
      publish_document(server, *uri, *document, ticket);
    }
  }
  if (ids_changed) republish_documents(server, *uri);
  sync_logged(server, "did_save");
  notify_workspace_updated(server);
  log_line("[LSP] did_save: notification sent");
}

void did_change_watched_files(LspServer& server, const Json& params) {
  const std::vector<FileChange> changes = changes_of(params);
  log_line("[LSP] did_change_watched_files: " + std::to_string(changes.size()) + " changes");
  bool structural = false;
  for (const FileChange& change : changes) {
    const std::string type = change_type_name(change.type);
    log_line("[LSP] File change: " + type + " - " + change.uri);
    const std::string_view path = uri_path_text(change.uri);
    if (is_ignore_file_path(path)) {
      log_line("[LSP] .zymcignore changed: " + type + " - " + change.uri);
      structural = true;
    } else if (is_structural_change(path, change.type)) {
      log_line("[LSP] Structural change detected: " + type + " - " + change.uri);
      structural = true;
    }
  }
  if (structural) {
    rescan_workspaces(server);
    return;
  }

  bool processed = false;
  bool ids_changed = false;
  for (const FileChange& change : changes) {
    if (change.type != kFileChanged || !uri_path_text(change.uri).ends_with(kZymSuffix)) continue;
    const IdSet before = ids_before(server, change.uri);
    const std::uint64_t ticket = server.documents.ticket();
    auto text = read_folder_file(server, change.uri);
    if (!text) continue;
    auto document = build_document(server, change.uri, std::move(*text));
    // A document the editor has open keeps the editor's text.
    if (!server.documents.store(change.uri, document, ticket, TextSource::Disk)) continue;
    if (announce(server, change.uri, *document, before)) ids_changed = true;
    update_index_for(server, change.uri, *document, ticket);
    publish_document(server, change.uri, *document, ticket);
    processed = true;
  }
  if (!processed) return;
  sync_logged(server, "did_change_watched_files");
  if (ids_changed) republish_documents(server);
  notify_workspace_updated(server);
  log_line("[LSP] did_change_watched_files: notification sent");
}

}  // namespace zymc::lsp
