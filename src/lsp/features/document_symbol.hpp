// The outline of one document: its leveled objects nested by heading level, each with its
// multi-line text fields as children.
#pragma once

#include <optional>
#include <vector>

#include "lsp/protocol/params.hpp"
#include "lsp/protocol/results.hpp"
#include "lsp/server.hpp"

namespace zymc::lsp::features {

// textDocument/documentSymbol: the nested DocumentSymbols (none for a document without
// symbols), or nothing when the document cannot be had.
std::optional<std::vector<protocol::DocumentSymbol>> document_symbols(LspServer& server,
                                                                      const protocol::DocumentParams& params);

}  // namespace zymc::lsp::features
