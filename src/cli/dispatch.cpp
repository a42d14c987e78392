#include <cstdio>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "cli/cli.hpp"
#include "cli/command_line.hpp"
#include "cli/process.hpp"
#include "cli/roads.hpp"

namespace zymc::cli {

namespace {

void run_workspace(const Workspace& ws, rpc::ThreadPool& pool) {
  std::visit(
      [&pool](const auto& sub) {
        using T = std::decay_t<decltype(sub)>;
        if constexpr (std::is_same_v<T, WorkspaceParse>) {
          run_workspace_parse_command(sub, pool);
        } else {
          run_workspace_validate_command(sub, pool);
        }
      },
      ws.command);
}

struct Dispatch {
  rpc::ThreadPool& pool;
  void operator()(const Parse& a) const { run_parse_command(a, pool); }
  void operator()(const Rebuild& a) const { run_rebuild_command(a, pool); }
  void operator()(const Workspace& a) const { run_workspace(a, pool); }
  void operator()(const Query& a) const { run_query_command(a, pool); }
  void operator()(const Lsp& a) const { run_lsp_command(a, pool); }
  void operator()(const Mcp& a) const { run_mcp_command(a, pool); }
  void operator()(const LspDebug& a) const { run_lsp_debug_command(a, pool); }
};

}  // namespace

void async_main(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);

  auto parsed = parse_cli(args);
  if (auto* exit = std::get_if<Exit>(&parsed)) {
    if (!exit->out.empty()) write_stdout(exit->out);
    std::fwrite(exit->err.data(), 1, exit->err.size(), stderr);
    exit_process(exit->status);
  }
  const Cli& cli = std::get<Cli>(parsed);
  if (!cli.command) {
    write_stdout(std::string(kProgramName) + " " + kVersion + "\n");
    std::fputs("Use --help for usage\n", stderr);
    return;
  }
  // The process's one worker pool, for whatever the subcommand runs in parallel.
  rpc::ThreadPool pool(rpc::default_worker_count());
  std::visit(Dispatch{pool}, *cli.command);
}

}  // namespace zymc::cli
