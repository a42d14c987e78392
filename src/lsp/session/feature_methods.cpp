#include "lsp/session/feature_methods.hpp"

#include "lsp/features/completion.hpp"
#include "lsp/features/definition.hpp"
#include "lsp/features/document_symbol.hpp"
#include "lsp/features/hover.hpp"
#include "lsp/features/references.hpp"
#include "lsp/features/rename.hpp"
#include "lsp/features/workspace_symbol.hpp"
#include "lsp/protocol/method.hpp"

namespace zymc::lsp {

void add_feature_methods(MethodTable& table) {
  using namespace protocol;
  using namespace features;
  table.requests["textDocument/hover"] = &answer<read_position_params, hover, LspServer>;
  table.requests["textDocument/definition"] = &answer<read_position_params, goto_definition, LspServer>;
  table.requests["textDocument/completion"] = &answer<read_position_params, complete, LspServer>;
  table.requests["textDocument/references"] = &answer<read_reference_params, find_references, LspServer>;
  table.requests["textDocument/prepareRename"] = &answer<read_position_params, prepare_rename, LspServer>;
  table.requests["textDocument/rename"] = &answer<read_rename_params, rename_id, LspServer>;
  table.requests["textDocument/documentSymbol"] = &answer<read_document_params, document_symbols, LspServer>;
  table.requests["workspace/symbol"] = &answer<read_workspace_symbol_params, workspace_symbols, LspServer>;
}

}  // namespace zymc::lsp
