/*
 * Builds a new table on each call, mapping method names to free functions: the notification
 * handlers directly, the two requests through protocol::answer. `initialize` is not entered, as it
 * takes the table itself as an argument.
 */
#include "lsp/session/methods.hpp"

#include "lsp/features/code_action.hpp"
#include "lsp/features/commands.hpp"
#include "lsp/protocol/method.hpp"
#include "lsp/session/file_changes.hpp"
#include "lsp/session/lifecycle.hpp"
#include "lsp/session/text_sync.hpp"

namespace zymc::lsp {

MethodTable server_methods() {
  MethodTable table;
  table.notifications["initialized"] = initialized;
  table.notifications["textDocument/didOpen"] = did_open;
  table.notifications["textDocument/didChange"] = did_change;
  table.notifications["textDocument/didClose"] = did_close;
  table.notifications["textDocument/didSave"] = did_save;
  table.notifications["workspace/didChangeWatchedFiles"] = did_change_watched_files;
  // The params reader and the feature are template arguments, so the handler is a plain function
  // pointer without captured state.
  table.requests["workspace/executeCommand"] =
      &protocol::answer<protocol::read_execute_command_params, features::run_command, LspServer>;
  table.requests["textDocument/codeAction"] =
      &protocol::answer<protocol::read_code_action_params, features::quick_fixes, LspServer>;
  return table;
}

}  // namespace zymc::lsp
