// Documents as the editor gives them: the three text-synchronisation notifications,
// bringing the index to a document's text, and publishing a document's diagnostics.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "json/json.hpp"
#include "lsp/server.hpp"
#include "lsp/session/content_changes.hpp"

namespace zymc::lsp {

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
