// Go to definition: the heading line of the object a reference names (in the workspace a
// qualified reference names, at the child or the field a field reference names), or the
// cursor's own heading line when it stands on the id or the Kind of its annotation.
#pragma once

#include <optional>

#include "lsp/protocol/params.hpp"
#include "lsp/protocol/results.hpp"
#include "lsp/server.hpp"

namespace zymc::lsp::features {

// textDocument/definition: one Location covering a whole line, or nothing.
std::optional<protocol::Location> goto_definition(LspServer& server, const protocol::PositionParams& params);

}  // namespace zymc::lsp::features
