// Find references: on the Kind of a heading's annotation, every object of that Kind; on a
// reference or an object's heading, every reference that resolves to that object (and its
// declaration when the editor asks), over the cached documents and the workspaces' files.
#pragma once

#include "json/json.hpp"
#include "lsp/server.hpp"

namespace zymc::lsp::handlers {

// textDocument/references: an array of Locations, or null.
Json handle_references(LspServer& server, const Json& params);

}  // namespace zymc::lsp::handlers
