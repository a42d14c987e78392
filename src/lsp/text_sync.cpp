/*
 * Carries document text from the editor or the disk into the document cache, the workspace index
 * and the published diagnostics. Each path takes a ticket before it reads or builds a text, and
 * the later steps check that ticket, so slow work on an old text cannot replace the result of a
 * newer one. Opening and changing run in one order: build, store, update the index, publish.
 * Closing drops the cached document and gives the index the disk text again. The index lock is
 * held for single steps only, not while a document is built.
 */
#include "lsp/text_sync.hpp"

#include <algorithm>
#include <cstdint>

#include "lsp/diagnostics.hpp"
#include "lsp/document_set.hpp"
#include "lsp/params.hpp"
#include "lsp/uri.hpp"
#include "parser/utils.hpp"
#include "unicode/unicode.hpp"
#include "workspace/file_read.hpp"
#include "workspace/paths.hpp"

namespace zymc::lsp {

namespace fs = std::filesystem;

namespace {

// The client's workspace folder that holds `path`, in canonical form: a file is read from
// disk only when the file opened lies inside it.
std::optional<fs::path> workspace_folder_of(const LspServer& server, const fs::path& path) {
  std::shared_lock lock(server.workspace_folders.mutex);
  if (!server.workspace_folders.value) return std::nullopt;
  // The first folder in the list that contains the path wins, even when a later one is nested
  // deeper. The match uses the folder path as its URI gives it; only the returned path is made
  // canonical.
  for (const WorkspaceFolder& folder : *server.workspace_folders.value) {
    const auto folder_path = file_uri_to_path(folder.uri);
    if (folder_path && workspace::path_starts_with(path, *folder_path)) return workspace::canonical_or_same(*folder_path);
  }
  return std::nullopt;
}

}  // namespace

// Takes the index lock itself, so neither this nor `build_document` may be called by a thread that
// already holds it.
std::optional<std::string> workspace_id_for(const LspServer& server, std::string_view uri) {
  std::shared_lock lock(server.workspace_index.mutex);
  const LspWorkspace* ws = workspace_for_uri(uri, server.workspace_index.value.by_root);
  if (ws == nullptr) return std::nullopt;
  return ws->workspace_id;
}

std::optional<std::string> read_folder_file(const LspServer& server, std::string_view uri) {
  const auto path = file_uri_to_path(uri);
  // A URI that gives no path and a path outside the folders end alike: nothing is read.
  const auto folder = path ? workspace_folder_of(server, *path) : std::nullopt;
  if (!folder) return std::nullopt;
  return workspace::read_utf8_file(*path, *folder);
}

std::shared_ptr<const OpenDocument> build_document(const LspServer& server, std::string_view uri, std::string text) {
  // The workspace id is fetched before the build starts, so the index lock is already released
  // while the text is parsed.
  return std::make_shared<const OpenDocument>(build_open_document(std::move(text), workspace_id_for(server, uri)));
}

std::shared_ptr<const OpenDocument> get_document(LspServer& server, const std::string& uri) {
  if (auto cached = server.documents.find(uri)) return cached->document;
  log_line("[zymc]   Document not in cache, loading from disk...");
  // Taken before the disk is read, so that an editor text arriving during the read counts as newer
  // and `store` refuses the disk text.
  const std::uint64_t ticket = server.documents.ticket();
  auto text = read_folder_file(server, uri);
  if (!text) return nullptr;
  auto document = build_document(server, uri, std::move(*text));
  // When the store is refused and the cache holds nothing either, the text just read is still
  // returned, uncached.
  if (!server.documents.store(uri, document, ticket, TextSource::Disk)) {
    // A newer text of the document came meanwhile: that one is the answer.
    if (auto cached = server.documents.find(uri)) return cached->document;
  }
  log_line("[zymc]   Loaded document from disk: " + std::to_string(document->parsed_objects.size()) + " objects, " +
           std::to_string(document->reference_spans.size()) + " references");
  return document;
}

void publish_document(LspServer& server, const std::string& uri, const OpenDocument& document,
                      std::uint64_t ticket) {
  // Computed before the ticket is checked, so a superseded build costs the work but sends nothing.
  Json diagnostics = compute_diagnostics(server, uri, document);
  server.documents.send_if_latest(uri, ticket, [&] {
    publish_diagnostics(*server.client, uri, std::move(diagnostics), server.documents.version_of(uri, ticket));
  });
}

void update_index_for(LspServer& server, const std::string& uri, const OpenDocument& document,
                      std::uint64_t ticket) {
  bool changed = false;
  {
    std::unique_lock lock(server.workspace_index.mutex);
    // Checked under the index's write lock: of two updates of one URI, an older one that gets the
    // lock last finds its ticket outdated and leaves the newer objects in place.
    if (!server.documents.is_latest(uri, ticket)) return;
    changed = update_workspace_index(server.workspace_index.value.by_root, uri, document.text,
                                     document.parsed_objects, editor_or_disk_text(server));
  }
  // Set after the change is in the index. A copy that clears the flag earlier is followed by
  // another; one that has already taken the change costs at most an extra pass.
  if (changed) server.index_dirty = true;
}

namespace {

// params.textDocument.version when it is an integer.
std::optional<std::int64_t> document_version(const Json& params) {
  const Json* document = member(params, "textDocument");
  const Json* version = document != nullptr ? member(*document, "version") : nullptr;
  if (version == nullptr || !version->is_number_integer()) return std::nullopt;
  // An unsigned value above the signed range is capped, since converting it would give a negative
  // number that compares as older than every real version.
  if (version->is_number_unsigned() && version->get<std::uint64_t>() > INT64_MAX) return INT64_MAX;
  return version->get<std::int64_t>();
}

}  // namespace

void did_open(LspServer& server, const Json& params) {
  const auto uri = text_document_uri(params);
  const Json* item = member(params, "textDocument");
  const Json* text = item != nullptr ? member(*item, "text") : nullptr;
  if (!uri || text == nullptr || !text->is_string()) return;
  const std::uint64_t ticket = server.documents.ticket();
  auto document = build_document(server, *uri, text->get<std::string>());
  // A refused store means a newer text has come, so nothing of this one may reach the index or the
  // editor.
  if (!server.documents.store(*uri, document, ticket, TextSource::Editor, document_version(params))) return;
  server.documents.announce_ids(*uri, collect_object_ids(document->parsed_objects));
  // The index is updated before diagnostics are computed, so that they are worked out with this
  // text already in it.
  update_index_for(server, *uri, *document, ticket);
  publish_document(server, *uri, *document, ticket);
}

void did_change(LspServer& server, const Json& params) {
  const auto uri = text_document_uri(params);
  const Json* changes = member(params, "contentChanges");
  if (!uri || changes == nullptr || !changes->is_array() || changes->empty()) return;
  // Only a document the editor has open changes: an edit of another would stand for the
  // whole file (its indexed objects would vanish), so the file stays as the disk has it.
  const auto cached = server.documents.find(*uri);
  if (!cached || !cached->open) {
    log_line("[zymc] didChange for a document that is not open, ignored: " + *uri);
    return;
  }
  // Versions only grow: an older text than the one applied is left alone.
  const auto version = document_version(params);
  // The check needs both versions; without one of them the change is applied. Equal versions pass
  // too: after version 7, another 7 is applied and a 5 is ignored.
  if (version && cached->version && *version < *cached->version) {
    log_line("[zymc] didChange with version " + std::to_string(*version) + " after version " +
             std::to_string(*cached->version) + ", ignored: " + *uri);
    return;
  }
  const std::uint64_t ticket = server.documents.ticket();
  // The edits apply to the text of the document found above, which `cached` keeps alive even if
  // the cache entry is replaced meanwhile.
  auto document = build_document(server, *uri, apply_content_changes(cached->document->text, *changes));
  if (!server.documents.store(*uri, document, ticket, TextSource::Editor, version)) return;
  update_index_for(server, *uri, *document, ticket);
  publish_document(server, *uri, *document, ticket);
}

void did_close(LspServer& server, const Json& params) {
  const auto uri = text_document_uri(params);
  if (!uri) return;
  // A new ticket makes builds begun before the close outdated, so their index updates and
  // diagnostics are dropped when they finish.
  const std::uint64_t ticket = server.documents.ticket();
  server.documents.close(*uri, ticket);
  // The index goes back to what the disk holds, so unsaved edits do not outlive the buffer.
  const auto path = file_uri_to_path(*uri);
  if (!path) return;
  const auto folder = workspace_folder_of(server, *path);
  if (auto text = folder ? workspace::read_utf8_file(*path, *folder) : std::nullopt) {
    // No workspace id is needed, because `update_index_for` uses only the text and the parsed
    // objects, and this document is not cached.
    update_index_for(server, *uri, build_open_document(std::move(*text), std::nullopt), ticket);
    return;
  }
  bool changed = false;
  {
    // Reached when the file lies outside the folders or cannot be read: its objects leave the
    // index, unless a newer ticket, such as that of a reopening, has come since.
    std::unique_lock lock(server.workspace_index.mutex);
    if (!server.documents.is_latest(*uri, ticket)) return;
    changed = remove_file_from_index(server.workspace_index.value.by_root, *uri);
  }
  if (changed) server.index_dirty = true;
}

}  // namespace zymc::lsp
