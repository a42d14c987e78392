// Search over the objects of every loaded workspace by id or label.
#pragma once

#include <vector>

#include "json/json.hpp"
#include "lsp/protocol/params.hpp"
#include "lsp/protocol/results.hpp"
#include "lsp/server.hpp"

namespace zymc::lsp::features {

inline constexpr std::size_t kMaxWorkspaceSymbols = 100;

// workspace/symbol: the objects whose id or label holds the query (ignoring case), as
// SymbolInformation sorted by name, at most 100.
std::vector<protocol::SymbolInformation> workspace_symbols(const LspServer& server,
                                                           const protocol::WorkspaceSymbolParams& params);

// The same from the request's JSON params, answered as JSON (always an array).
Json handle_workspace_symbol(const LspServer& server, const Json& params);

}  // namespace zymc::lsp::features
