// Documents as the editor and the disk give them: loading an uncached document, the three
// text-synchronisation notifications, and publishing a document's diagnostics.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "json/json.hpp"
#include "lsp/content_changes.hpp"
#include "lsp/server.hpp"

namespace zymc::lsp {

// The id of the workspace that holds the URI's file, read under the index's read lock.
std::optional<std::string> workspace_id_for(const LspServer& server, std::string_view uri);

// The text of the file a URI names, when it lies inside one of the client's workspace
// folders and reads as UTF-8; absent otherwise. The server reads no other file.
std::optional<std::string> read_folder_file(const LspServer& server, std::string_view uri);

// A new document of the URI's text, for the workspace that holds the file.
std::shared_ptr<const OpenDocument> build_document(const LspServer& server, std::string_view uri, std::string text);

// The cached document of the URI; on a miss, the file read from disk and cached, but only
// for a file inside one of the client's workspace folders. Null when there is none.
std::shared_ptr<const OpenDocument> get_document(LspServer& server, const std::string& uri);

// Computes the document's diagnostics and sends them, with the editor's version of the
// text they were computed for, unless a newer build of the URI (or its closing) has come
// since `ticket`.
void publish_document(LspServer& server, const std::string& uri, const OpenDocument& document, std::uint64_t ticket);

// Brings the workspace index to the file's new text, while `ticket` is still the URI's
// latest, and marks the SQLite copy stale. Files that no workspace loads change nothing.
void update_index_for(LspServer& server, const std::string& uri, const OpenDocument& document, std::uint64_t ticket);

// A text of at least this many bytes is built off the reading thread: didOpen and
// didChange of such a document, and the index's return to the disk text at didClose, run
// as builds of the URI (lsp/document_builds), so that the messages after them (requests
// and edits of the other documents above all) are not held up. A newer text of the URI
// supersedes a build not finished; the requests read the document built last meanwhile.
// A smaller text is built before the next message is read.
inline constexpr std::size_t kBuildAsideBytes = 256 * 1024;

// Records the editor's text and builds it (see kBuildAsideBytes).
void did_open(LspServer& server, const Json& params);
// Applies the changes to the editor's newest text of the document and builds it (see
// kBuildAsideBytes). A didChange for a document the editor has not opened, or with an
// older version than the last one applied, is ignored with a log line.
void did_change(LspServer& server, const Json& params);
// Forgets the document and brings the index back to the disk text, then hands the memory
// freed back to the system.
void did_close(LspServer& server, const Json& params);

}  // namespace zymc::lsp
