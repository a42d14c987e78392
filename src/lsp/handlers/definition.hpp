// Go to definition: the heading line of the object a reference names (in the workspace a
// qualified reference names, at the child or the field a field reference names), or the
// cursor's own heading line when it stands on the id or the Kind of its annotation.
#pragma once

#include "json/json.hpp"
#include "lsp/server.hpp"

namespace zymc::lsp::handlers {

// textDocument/definition: one Location covering a whole line, or null.
Json handle_goto_definition(LspServer& server, const Json& params);

}  // namespace zymc::lsp::handlers
