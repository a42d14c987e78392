/*
 * Builds the table that maps protocol method names to the functions that serve them, with
 * notifications and requests kept apart.
 */
#include "lsp/methods.hpp"

#include "lsp/code_action.hpp"
#include "lsp/commands.hpp"
#include "lsp/file_changes.hpp"
#include "lsp/lifecycle.hpp"
#include "lsp/text_sync.hpp"

namespace zymc::lsp {

MethodTable server_methods() {
  MethodTable table;
  table.notifications["initialized"] = initialized;
  table.notifications["textDocument/didOpen"] = did_open;
  table.notifications["textDocument/didChange"] = did_change;
  table.notifications["textDocument/didClose"] = did_close;
  table.notifications["textDocument/didSave"] = did_save;
  table.notifications["workspace/didChangeWatchedFiles"] = did_change_watched_files;
  // The lambda gives the entry the RequestOutcome return type; the result of execute_command need
  // only convert to it.
  table.requests["workspace/executeCommand"] = [](LspServer& server, const Json& params) -> RequestOutcome {
    return execute_command(server, params);
  };
  // code_action works from the params alone, so the server argument is dropped.
  table.requests["textDocument/codeAction"] = [](LspServer&, const Json& params) -> RequestOutcome {
    return code_action(params);
  };
  return table;
}

}  // namespace zymc::lsp
