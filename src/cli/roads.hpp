// The road of each subcommand: a plain function taking the parsed record. Each road runs
// to its end and returns (status 0), or ends the process itself with its status.
#pragma once

#include "cli/cli_records.hpp"

namespace zymc::cli {

void run_parse_command(const Parse& args);
void run_rebuild_command(const Rebuild& args);
void run_workspace_parse_command(const WorkspaceParse& args);
void run_workspace_validate_command(const Validate& args);
void run_query_command(const Query& args);
void run_lsp_command(const Lsp& args);
void run_mcp_command(const Mcp& args);
void run_lsp_debug_command(const LspDebug& args);

}  // namespace zymc::cli
