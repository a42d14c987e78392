#include "lsp/document_loading.hpp"

#include <cstdint>
#include <filesystem>
#include <shared_mutex>

#include "lsp/uri.hpp"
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
  // Opened, and its first build not finished: the disk text is not what the editor shows.
  if (server.documents.editor_text(uri)) return nullptr;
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

}  // namespace zymc::lsp
