#include "lsp/text_sync.hpp"

#include <algorithm>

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
  for (const WorkspaceFolder& folder : *server.workspace_folders.value) {
    const auto folder_path = file_uri_to_path(folder.uri);
    if (folder_path && workspace::path_starts_with(path, *folder_path)) return workspace::canonical_or_same(*folder_path);
  }
  return std::nullopt;
}

// Byte offset of a protocol position in `text`; lines end at "\n", "\r\n" or a lone "\r"
// (the line end is not part of the line), the character is clamped to its line.
std::size_t offset_of(std::string_view text, const Json& position) {
  const std::uint64_t line = unsigned_member(position, "line");
  const std::uint64_t character = unsigned_member(position, "character");
  std::size_t start = 0;
  for (std::uint64_t l = 0; l < line; ++l) {
    const std::size_t end = parser::find_line_end(text, start);
    if (end == std::string_view::npos) return text.size();
    start = end + parser::line_end_size(text, end);
  }
  std::size_t end = parser::find_line_end(text, start);
  if (end == std::string_view::npos) end = text.size();
  return start + unicode::utf16_to_byte_offset(text.substr(start, end - start), character);
}

}  // namespace

std::optional<std::string> workspace_id_for(const LspServer& server, std::string_view uri) {
  std::shared_lock lock(server.workspace_index.mutex);
  const LspWorkspace* ws = workspace_for_uri(uri, server.workspace_index.value.by_root);
  if (ws == nullptr) return std::nullopt;
  return ws->workspace_id;
}

std::optional<std::string> read_folder_file(const LspServer& server, std::string_view uri) {
  const auto path = file_uri_to_path(uri);
  const auto folder = path ? workspace_folder_of(server, *path) : std::nullopt;
  if (!folder) return std::nullopt;
  return workspace::read_utf8_file(*path, *folder);
}

std::shared_ptr<const OpenDocument> build_document(const LspServer& server, std::string_view uri, std::string text) {
  return std::make_shared<const OpenDocument>(build_open_document(std::move(text), workspace_id_for(server, uri)));
}

std::shared_ptr<const OpenDocument> get_document(LspServer& server, const std::string& uri) {
  if (auto cached = server.documents.find(uri)) return cached->document;
  log_line("[zymc]   Document not in cache, loading from disk...");
  const std::uint64_t ticket = server.documents.ticket();
  auto text = read_folder_file(server, uri);
  if (!text) return nullptr;
  auto document = build_document(server, uri, std::move(*text));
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
  Json diagnostics = compute_diagnostics(server, uri, document);
  server.documents.send_if_latest(uri, ticket,
                                  [&] { publish_diagnostics(*server.client, uri, std::move(diagnostics)); });
}

void update_index_for(LspServer& server, const std::string& uri, const OpenDocument& document,
                      std::uint64_t ticket) {
  bool changed = false;
  {
    std::unique_lock lock(server.workspace_index.mutex);
    if (!server.documents.is_latest(uri, ticket)) return;
    changed = update_workspace_index(server.workspace_index.value.by_root, uri, document.text,
                                     document.parsed_objects, editor_or_disk_text(server));
  }
  if (changed) server.index_dirty = true;
}

std::string apply_content_changes(std::string text, const Json& changes) {
  if (!changes.is_array()) return text;
  for (const Json& change : changes) {
    const Json* replacement = member(change, "text");
    if (replacement == nullptr || !replacement->is_string()) continue;
    const Json* range = member(change, "range");
    if (range == nullptr || !range->is_object()) {
      text = replacement->get<std::string>();
      continue;
    }
    static const Json kOrigin = Json::object();
    const Json* start_pos = member(*range, "start");
    const Json* end_pos = member(*range, "end");
    std::size_t start = offset_of(text, start_pos != nullptr ? *start_pos : kOrigin);
    std::size_t end = offset_of(text, end_pos != nullptr ? *end_pos : kOrigin);
    if (end < start) std::swap(start, end);
    text.replace(start, end - start, replacement->get_ref<const std::string&>());
  }
  return text;
}

void did_open(LspServer& server, const Json& params) {
  const auto uri = text_document_uri(params);
  const Json* item = member(params, "textDocument");
  const Json* text = item != nullptr ? member(*item, "text") : nullptr;
  if (!uri || text == nullptr || !text->is_string()) return;
  const std::uint64_t ticket = server.documents.ticket();
  auto document = build_document(server, *uri, text->get<std::string>());
  if (!server.documents.store(*uri, document, ticket, TextSource::Editor)) return;
  server.documents.announce_ids(*uri, collect_object_ids(document->parsed_objects));
  update_index_for(server, *uri, *document, ticket);
  publish_document(server, *uri, *document, ticket);
}

void did_change(LspServer& server, const Json& params) {
  const auto uri = text_document_uri(params);
  const Json* changes = member(params, "contentChanges");
  if (!uri || changes == nullptr || !changes->is_array() || changes->empty()) return;
  std::string base;
  if (auto cached = server.documents.find(*uri)) base = cached->document->text;
  const std::uint64_t ticket = server.documents.ticket();
  auto document = build_document(server, *uri, apply_content_changes(std::move(base), *changes));
  if (!server.documents.store(*uri, document, ticket, TextSource::Editor)) return;
  update_index_for(server, *uri, *document, ticket);
  publish_document(server, *uri, *document, ticket);
}

void did_close(LspServer& server, const Json& params) {
  const auto uri = text_document_uri(params);
  if (!uri) return;
  const std::uint64_t ticket = server.documents.ticket();
  server.documents.close(*uri, ticket);
  // The index goes back to what the disk holds, so unsaved edits do not outlive the buffer.
  const auto path = file_uri_to_path(*uri);
  if (!path) return;
  const auto folder = workspace_folder_of(server, *path);
  if (auto text = folder ? workspace::read_utf8_file(*path, *folder) : std::nullopt) {
    update_index_for(server, *uri, build_open_document(std::move(*text), std::nullopt), ticket);
    return;
  }
  bool changed = false;
  {
    std::unique_lock lock(server.workspace_index.mutex);
    if (!server.documents.is_latest(*uri, ticket)) return;
    changed = remove_file_from_index(server.workspace_index.value.by_root, *uri);
  }
  if (changed) server.index_dirty = true;
}

}  // namespace zymc::lsp
