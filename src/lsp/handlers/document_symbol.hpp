// The outline of one document: its leveled objects nested by heading level, each with its
// multi-line text fields as children.
#pragma once

#include "json/json.hpp"
#include "lsp/server.hpp"

namespace zymc::lsp::handlers {

// textDocument/documentSymbol: a nested DocumentSymbol array (empty for a document without
// symbols), or null when the document cannot be had.
Json handle_document_symbol(LspServer& server, const Json& params);

}  // namespace zymc::lsp::handlers
