// The documents that a search or a rename over the workspaces looks at: every cached
// document first (the editor's text wins), then every file of the loaded workspaces that is
// not cached, read from disk. One entry per file.
#pragma once

#include <functional>
#include <memory>
#include <string_view>
#include <set>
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
// gives its file. With `only`, the workspace files it does not name (by canonical URI) are
// left out; the cached documents are all kept.
std::vector<SetDocument> workspace_documents(const LspServer& server, const std::set<std::string>* only = nullptr);

// The set for finding the references that may be resolved through an id `through` accepts:
// the cached documents, the workspace files `files` names (which must hold every such
// reference and every object the search itself looks at), and the files defining an id
// that resolving one of those references may look up, so that each resolves as it would
// against every file of the workspaces.
std::vector<SetDocument> documents_for_references(const LspServer& server, std::set<std::string> files,
                                                  const std::function<bool(std::string_view)>& through);

// A file's text as the editor has it open, else as the disk holds it: for the files that
// the index finishes again after a namespace changed. The index lock may be held.
FileText editor_or_disk_text(const LspServer& server);

// The `__local_id`s that the cached documents give objects whose `__id` is `id` or, with
// `below`, starts with `id` followed by ".".
void add_cached_local_ids(const LspServer& server, std::string_view id, bool below, std::set<std::string>& out);

// Copies of the set's objects, in set order and then document order, for a resolver index:
// each map with `__file` set to its document's URI and, when it has none, the namespace
// that the index gives its file (so that "[[#ns:id]]" finds local ids of that namespace).
std::vector<Json> set_objects(const std::vector<SetDocument>& documents);

}  // namespace zymc::lsp
