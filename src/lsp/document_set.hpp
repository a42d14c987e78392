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

// Copies of the set's objects, in set order and then document order, for a resolver index:
// each map with `__file` set to its document's URI and, when it has none, the namespace
// that the index gives its file (so that "[[#ns:id]]" finds local ids of that namespace).
std::vector<Json> set_objects(const std::vector<SetDocument>& documents);

}  // namespace zymc::lsp
