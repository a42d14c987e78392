// Find references: on the Kind of a heading's annotation, every object of that Kind; on a
// reference or an object's heading, every reference that resolves to that object (and its
// declaration when the editor asks), over the cached documents and the workspaces' files.
#pragma once

#include <optional>
#include <vector>

#include "lsp/protocol/params.hpp"
#include "lsp/protocol/results.hpp"
#include "lsp/server.hpp"

namespace zymc::lsp::features {

// textDocument/references: the Locations, or nothing.
std::optional<std::vector<protocol::Location>> find_references(LspServer& server,
                                                               const protocol::ReferenceParams& params);

}  // namespace zymc::lsp::features
