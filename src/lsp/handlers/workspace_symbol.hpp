// Search over the objects of every loaded workspace by id or label.
#pragma once

#include "json/json.hpp"
#include "lsp/server.hpp"

namespace zymc::lsp::handlers {

inline constexpr std::size_t kMaxWorkspaceSymbols = 100;

// workspace/symbol: the objects whose id or label holds the query (ignoring case), as
// SymbolInformation sorted by name, at most 100; always an array.
Json handle_workspace_symbol(const LspServer& server, const Json& params);

}  // namespace zymc::lsp::handlers
