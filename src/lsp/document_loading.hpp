// Documents as the disk gives them: the workspace that holds a URI's file, the text of a
// file inside the client's workspace folders, a document built of a text, and the cached
// document of a URI, read from disk and cached on a miss.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "lsp/document.hpp"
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

}  // namespace zymc::lsp
