// Hover: a short Markdown card for the reference under the cursor, of the field it names
// or of the object, or a warning when the target cannot be found.
#pragma once

#include "json/json.hpp"
#include "lsp/server.hpp"

namespace zymc::lsp::handlers {

// textDocument/hover: a Hover with markdown contents, or null when the document cannot be
// had or no reference stands under the cursor.
Json handle_hover(LspServer& server, const Json& params);

}  // namespace zymc::lsp::handlers
