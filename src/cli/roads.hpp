// The road of each subcommand: a plain function taking the parsed record and the process's
// worker pool, which runs whatever the road does in parallel. Each road runs to its end
// and returns the exit status; failures are reported on standard error on the way.
#pragma once

#include "cli/cli_records.hpp"
#include "rpc/thread_pool.hpp"

namespace zymc::cli {

int run_parse_command(const Parse& args, rpc::ThreadPool& pool);
int run_rebuild_command(const Rebuild& args, rpc::ThreadPool& pool);
int run_workspace_parse_command(const WorkspaceParse& args, rpc::ThreadPool& pool);
int run_workspace_validate_command(const Validate& args, rpc::ThreadPool& pool);
int run_query_command(const Query& args, rpc::ThreadPool& pool);
int run_lsp_command(const Lsp& args, rpc::ThreadPool& pool);
int run_mcp_command(const Mcp& args, rpc::ThreadPool& pool);
int run_lsp_debug_command(const LspDebug& args, rpc::ThreadPool& pool);

}  // namespace zymc::cli
