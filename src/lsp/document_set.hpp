// The documents that a search or a rename over the workspaces looks at: every cached
// document first (the editor's text wins), then every file of the loaded workspaces that is
// not cached, read from disk. One entry per file.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "lsp/document.hpp"
#include "lsp/server.hpp"

namespace zymc::lsp {

struct SetDocument {
  std::string uri;  // the cache key for a cached document, else the file's URI
  std::shared_ptr<const OpenDocument> document;
  std::string namespace_;  // the namespace the workspace gives the file's objects, or empty
};

// Cached documents in the cache's order, then the workspace files that no cached document
// names (compared by canonical URI), in workspace and load order. Only files a workspace
// lists are read, after the index lock is released; an unreadable file is left out. Nothing
// is cached. The parsed objects carry no `__namespace`; each entry says which one the index
// gives its file.
std::vector<SetDocument> workspace_documents(const LspServer& server);

}  // namespace zymc::lsp
