#include "cli/process.hpp"
#include "cli/roads.hpp"
#include "mcp/server.hpp"

namespace zymc::cli {

// The MCP server on standard input and output. A --with set that is refused at start-up
// ends the process with status 2 before anything is read; every other end is status 0.
void run_mcp_command(const Mcp& args, rpc::ThreadPool& pool) {
  if (auto refusal = mcp::configure_mcp_settings(args.force_root, args.with, pool)) fail(2, "error: " + *refusal);
  mcp::serve_mcp_stdio(pool);
}

}  // namespace zymc::cli
