// zymc mcp: the MCP server on standard input and output.
#include "cli/process.hpp"
#include "cli/roads.hpp"
#include "mcp/server.hpp"

namespace zymc::cli {

// The MCP server on standard input and output. A --with set that is refused at start-up
// ends with status 2 before anything is read; every other end is status 0.
int run_mcp_command(const Mcp& args, rpc::ThreadPool& pool) {
  auto settings = mcp::configure_mcp_settings(args.force_root, args.with, pool);
  if (auto* refusal = std::get_if<std::string>(&settings)) return report_failure(2, "error: " + *refusal);
  mcp::serve_mcp_stdio(std::get<ops::ServeSettings>(std::move(settings)), pool);
  return 0;
}

}  // namespace zymc::cli
