// workspace/executeCommand: "zymc.getWorkspaceTree" (a tree of the SQLite copy, each
// workspace entry with the client folder it was found in), "zymc.runSqlQuery" (the
// workspace SQL command) and "zymc.dumpIndex" (a report of the index and the document
// cache in the client's log). Any other command answers null.
#pragma once

#include "lsp/protocol/params.hpp"
#include "lsp/protocol/results.hpp"
#include "lsp/server.hpp"

namespace zymc::lsp::features {

protocol::CommandAnswer run_command(LspServer& server, const protocol::ExecuteCommandParams& params);

}  // namespace zymc::lsp::features
