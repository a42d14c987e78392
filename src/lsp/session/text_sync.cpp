#include "lsp/session/text_sync.hpp"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <functional>

#include "lsp/diagnosis_marks.hpp"
#include "lsp/document_loading.hpp"
#include "lsp/document_set.hpp"
#include "lsp/features/diagnostics.hpp"
#include "lsp/params.hpp"
#include "lsp/release_memory.hpp"
#include "lsp/uri.hpp"
#include "parser/utils.hpp"
#include "unicode/unicode.hpp"
#include "workspace/roots.hpp"

namespace zymc::lsp {

namespace {

// Marks the documents whose diagnostics the change of the file at `uri` may have put out
// of date, given the objects the index held for it before (the index lock held for
// writing).
void mark_documents_concerned(LspServer& server, std::string_view uri, std::span<const Json> before) {
  const auto& by_root = server.workspace_index.value.by_root;
  const std::vector<Json> after = stored_file_objects(by_root, uri);
  std::set<std::string> files;
  if (auto own = canonical_file_uri(uri)) files.insert(std::move(*own));
  add_files_concerned(by_root, touched_ids(before, after), files);
  server.diagnosis_marks.mark(files);
  // A readme may change its folder's namespace, and with it the objects of every file below.
  const auto path = file_uri_to_path(uri);
  if (path && path->filename().native() == workspace::kReadmeName) server.diagnosis_marks.mark_everything();
}

}  // namespace

void publish_document(LspServer& server, const std::string& uri, const OpenDocument& document,
                      std::uint64_t ticket) {
  server.diagnosis_marks.clear(canonical_file_uri(uri).value_or(uri));
  auto diagnostics = features::compute_diagnostics(server, uri, document);
  server.documents.send_if_latest(uri, ticket, [&] {
    publish_diagnostics(*server.client, uri, std::move(diagnostics), server.documents.version_of(uri, ticket));
  });
}

void update_index_for(LspServer& server, const std::string& uri, const OpenDocument& document,
                      std::uint64_t ticket) {
  // The file's objects are finished while the index is only read, and put in place under
  // the write lock: a large file holds up the readers of the index only for that.
  PreparedFileUpdate update;
  {
    std::shared_lock lock(server.workspace_index.mutex);
    if (!server.documents.is_latest(uri, ticket)) return;
    update = prepare_file_update(server.workspace_index.value.by_root, uri, document.text, document.parsed_objects);
  }
  if (!update.any) return;
  bool changed = false;
  {
    std::unique_lock lock(server.workspace_index.mutex);
    if (!server.documents.is_latest(uri, ticket)) return;
    auto& by_root = server.workspace_index.value.by_root;
    std::vector<Json> before = stored_file_objects(by_root, uri);
    changed = apply_file_update(by_root, std::move(update), document.text, document.parsed_objects,
                                editor_or_disk_text(server));
    if (changed) mark_documents_concerned(server, uri, before);
  }
  if (changed) server.index_dirty = true;
}


namespace {

// Builds the editor's text of the URI taken under `editor.ticket`, stores it, brings the
// index to it and publishes its diagnostics (with `announce`, its ids are recorded as those
// the other documents are diagnosed against), unless a newer text or a close of the URI
// came meanwhile or the server stops: the build then gives up at its next step.
void build_editor_text(LspServer& server, const std::string& uri, const EditorText& editor, bool announce) {
  const auto wanted = [&] { return !server.builds.stopping() && server.documents.is_latest(uri, editor.ticket); };
  auto built = build_open_document_while(*editor.text, workspace_id_for(server, uri), wanted);
  if (!built) return;
  auto document = std::make_shared<const OpenDocument>(std::move(*built));
  if (!server.documents.store(uri, document, editor.ticket, TextSource::Editor, editor.version)) return;
  if (announce) server.documents.announce_ids(uri, collect_object_ids(document->parsed_objects));
  if (!wanted()) return;
  update_index_for(server, uri, *document, editor.ticket);
  if (!wanted()) return;
  publish_document(server, uri, *document, editor.ticket);
}

// Runs the work of a URI's text on the reading thread when the text is small, else as one
// of the URI's builds (see DocumentBuilds), so that a large document never holds up the
// messages after it.
void build_soon(LspServer& server, const std::string& uri, std::size_t text_size, std::function<void()> work) {
  if (text_size < kBuildAsideBytes) {
    work();
    return;
  }
  server.builds.run(uri, [uri, work = std::move(work)] {
    try {
      work();
    } catch (const std::exception& e) {
      log_line("[zymc] Building " + uri + " failed: " + e.what());
    }
  });
}

void build_editor_text_soon(LspServer& server, const std::string& uri, const EditorText& editor, bool announce) {
  build_soon(server, uri, editor.text->size(),
             [&server, uri, editor, announce] { build_editor_text(server, uri, editor, announce); });
}

// params.textDocument.version when it is an integer.
std::optional<std::int64_t> document_version(const Json& params) {
  const Json* document = member(params, "textDocument");
  const Json* version = document != nullptr ? member(*document, "version") : nullptr;
  if (version == nullptr || !version->is_number_integer()) return std::nullopt;
  if (version->is_number_unsigned() && version->get<std::uint64_t>() > INT64_MAX) return INT64_MAX;
  return version->get<std::int64_t>();
}

}  // namespace

void did_open(LspServer& server, const Json& params) {
  const auto uri = text_document_uri(params);
  const Json* item = member(params, "textDocument");
  const Json* text = item != nullptr ? member(*item, "text") : nullptr;
  if (!uri || text == nullptr || !text->is_string()) return;
  const EditorText editor = server.documents.take_editor_text(
      *uri, std::make_shared<const std::string>(text->get<std::string>()), document_version(params));
  build_editor_text_soon(server, *uri, editor, true);
}

void did_change(LspServer& server, const Json& params) {
  const auto uri = text_document_uri(params);
  const Json* changes = member(params, "contentChanges");
  if (!uri || changes == nullptr || !changes->is_array() || changes->empty()) return;
  // Only a document the editor has open changes: an edit of another would stand for the
  // whole file (its indexed objects would vanish), so the file stays as the disk has it.
  const auto before = server.documents.editor_text(*uri);
  if (!before) {
    log_line("[zymc] didChange for a document that is not open, ignored: " + *uri);
    return;
  }
  // Versions only grow: an older text than the one applied is left alone.
  const auto version = document_version(params);
  if (version && before->version && *version < *before->version) {
    log_line("[zymc] didChange with version " + std::to_string(*version) + " after version " +
             std::to_string(*before->version) + ", ignored: " + *uri);
    return;
  }
  // The changes apply to the editor's newest text, built or not.
  const EditorText editor = server.documents.take_editor_text(
      *uri, std::make_shared<const std::string>(apply_content_changes(*before->text, *changes)), version);
  build_editor_text_soon(server, *uri, editor, false);
}

void did_close(LspServer& server, const Json& params) {
  const auto uri = text_document_uri(params);
  if (!uri) return;
  const auto editor = server.documents.editor_text(*uri);
  const std::uint64_t ticket = server.documents.ticket();
  std::shared_ptr<const OpenDocument> closed = server.documents.close(*uri, ticket);
  // The index goes back to what the disk holds, so unsaved edits do not outlive the buffer.
  const auto path = file_uri_to_path(*uri);
  std::shared_ptr<std::string> text;
  if (auto read = read_folder_file(server, *uri)) {
    text = std::make_shared<std::string>(std::move(*read));
  }
  const std::size_t size = std::max(text ? text->size() : 0, editor ? editor->text->size() : 0);
  // The closed document goes with the work, so that a large one is freed off the reading
  // thread too.
  build_soon(server, *uri, size, [&server, uri = *uri, path, text, ticket, closed = std::move(closed), size]() mutable {
    if (text) {
      const auto wanted = [&] { return !server.builds.stopping() && server.documents.is_latest(uri, ticket); };
      if (auto document = build_open_document_while(std::move(*text), std::nullopt, wanted)) {
        update_index_for(server, uri, *document, ticket);
      }
    } else if (path) {
      bool changed = false;
      {
        std::unique_lock lock(server.workspace_index.mutex);
        if (server.documents.is_latest(uri, ticket)) {
          auto& by_root = server.workspace_index.value.by_root;
          std::vector<Json> before = stored_file_objects(by_root, uri);
          changed = remove_file_from_index(by_root, uri);
          if (changed) mark_documents_concerned(server, uri, before);
        }
      }
      if (changed) server.index_dirty = true;
    }
    closed = nullptr;
    // A large document leaves many freed pages behind: the allocator hands them back.
    if (size >= kBuildAsideBytes) release_free_memory();
  });
}

}  // namespace zymc::lsp
