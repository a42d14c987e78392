/*
 * Registers the language requests of this folder in the server's method table, adapting handlers
 * that return Json to the RequestOutcome the table stores.
 */
#include "lsp/handlers/handler_methods.hpp"

#include "lsp/handlers/completion.hpp"
#include "lsp/handlers/definition.hpp"
#include "lsp/handlers/document_symbol.hpp"
#include "lsp/handlers/hover.hpp"
#include "lsp/handlers/references.hpp"
#include "lsp/handlers/rename.hpp"
#include "lsp/handlers/workspace_symbol.hpp"

namespace zymc::lsp::handlers {

namespace {

// The handler is a template argument, so each instance is a plain function whose Json result
// converts to a RequestOutcome on return.
template <Json (*Handle)(LspServer&, const Json&)>
RequestOutcome answer(LspServer& server, const Json& params) {
  return Handle(server, params);
}

}  // namespace

void add_handler_methods(MethodTable& table) {
  table.requests["textDocument/hover"] = &answer<handle_hover>;
  table.requests["textDocument/definition"] = &answer<handle_goto_definition>;
  table.requests["textDocument/completion"] = &answer<handle_completion>;
  table.requests["textDocument/references"] = &answer<handle_references>;
  table.requests["textDocument/prepareRename"] = &answer<handle_prepare_rename>;
  table.requests["textDocument/rename"] = &answer<handle_rename>;
  table.requests["textDocument/documentSymbol"] = &answer<handle_document_symbol>;
  // This handler takes a const LspServer&, a different function type from the one `answer`
  // accepts, so a lambda wraps it.
  table.requests["workspace/symbol"] = [](LspServer& server, const Json& params) -> RequestOutcome {
    return handle_workspace_symbol(server, params);
  };
}

}  // namespace zymc::lsp::handlers
