#include "lsp/handlers/handler_methods.hpp"

#include "lsp/handlers/document_symbol.hpp"
#include "lsp/handlers/workspace_symbol.hpp"

namespace zymc::lsp::handlers {

void add_handler_methods(MethodTable& table) {
  table.requests["textDocument/documentSymbol"] = [](LspServer& server, const Json& params) -> RequestOutcome {
    return handle_document_symbol(server, params);
  };
  table.requests["workspace/symbol"] = [](LspServer& server, const Json& params) -> RequestOutcome {
    return handle_workspace_symbol(server, params);
  };
}

}  // namespace zymc::lsp::handlers
