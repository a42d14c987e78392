// The command line as a whole: parses the arguments, creates the process's worker pool and
// runs the one subcommand road, whose status it returns.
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

// The visitor is instantiated once for each alternative. The else branch takes whatever is not
// WorkspaceParse, so a new alternative needs its own test here.
int run_workspace(const Workspace& ws, rpc::ThreadPool& pool) {
  return std::visit(
      [&pool](const auto& sub) {
        using T = std::decay_t<decltype(sub)>;
        if constexpr (std::is_same_v<T, WorkspaceParse>) {
          return run_workspace_parse_command(sub, pool);
        } else {
          return run_workspace_validate_command(sub, pool);
        }
      },
      ws.command);
}

// Has one overload for each CliCommand alternative; std::visit does not compile if one has no
// match. The pool is held by reference and must outlive the visit.
struct Dispatch {
  rpc::ThreadPool& pool;
  int operator()(const Parse& a) const { return run_parse_command(a, pool); }
  int operator()(const Rebuild& a) const { return run_rebuild_command(a, pool); }
  int operator()(const Workspace& a) const { return run_workspace(a, pool); }
  int operator()(const Query& a) const { return run_query_command(a, pool); }
  int operator()(const Lsp& a) const { return run_lsp_command(a, pool); }
  int operator()(const Mcp& a) const { return run_mcp_command(a, pool); }
  int operator()(const LspDebug& a) const { return run_lsp_debug_command(a, pool); }
};

}  // namespace

int run_command_line(int argc, char** argv) {
  std::vector<std::string> args;
  // Starts at 1 to skip the program name, which parse_cli does not expect.
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);

  auto parsed = parse_cli(args);
  if (auto* exit = std::get_if<Exit>(&parsed)) {
    // write_stdout reports its own failure, so only the status is left to return. Lost help or
    // version text thus ends with kFatalStatus instead of the Exit's 0.
    if (!exit->out.empty() && !write_stdout(exit->out)) return kFatalStatus;
    std::fwrite(exit->err.data(), 1, exit->err.size(), stderr);
    return exit->status;
  }
  const Cli& cli = std::get<Cli>(parsed);
  // No subcommand still counts as success: the version goes to standard output and the hint to
  // standard error, and no pool is created.
  if (!cli.command) {
    if (!write_stdout(std::string(kProgramName) + " " + kVersion + "\n")) return kFatalStatus;
    std::fputs("Use --help for usage\n", stderr);
    return 0;
  }
  // The process's one worker pool, for whatever the subcommand runs in parallel.
  rpc::ThreadPool pool(rpc::default_worker_count());
  return std::visit(Dispatch{pool}, *cli.command);
}

}  // namespace zymc::cli
