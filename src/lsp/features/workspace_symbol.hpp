// Search over the objects of every loaded workspace by id or label.
#pragma once

#include <vector>

#include "lsp/protocol/params.hpp"
#include "lsp/protocol/results.hpp"
#include "lsp/server.hpp"

namespace zymc::lsp::features {

inline constexpr std::size_t kMaxWorkspaceSymbols = 100;

// workspace/symbol: the objects whose id or label holds the query (ignoring case), as
// SymbolInformation sorted by name, at most 100.
std::vector<protocol::SymbolInformation> workspace_symbols(const LspServer& server,
                                                           const protocol::WorkspaceSymbolParams& params);

}  // namespace zymc::lsp::features
