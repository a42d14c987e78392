// Go to definition: the heading line of the object a reference names (in the workspace a
// qualified reference names, at the child or the field a field reference names), or the
// cursor's own heading line when it stands on the id or the Kind of its annotation.
#pragma once

#include <optional>

#include "json/json.hpp"
#include "lsp/protocol/params.hpp"
#include "lsp/protocol/results.hpp"
#include "lsp/server.hpp"

namespace zymc::lsp::features {

// textDocument/definition: one Location covering a whole line, or nothing.
std::optional<protocol::Location> goto_definition(LspServer& server, const protocol::PositionParams& params);

// The same from the request's JSON params, answered as JSON (null for nothing).
Json handle_goto_definition(LspServer& server, const Json& params);

}  // namespace zymc::lsp::features
