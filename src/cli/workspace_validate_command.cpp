// zymc workspace validate: the errors of a workspace as a JSON array.
#include <string>

#include "cli/process.hpp"
#include "cli/roads.hpp"
#include "json/json.hpp"
#include "parser/parser.hpp"
#include "workspace/loaded_workspace.hpp"
#include "workspace/loaders.hpp"

namespace zymc::cli {

int run_workspace_validate_command(const Validate& args, rpc::ThreadPool& pool) {
  workspace::LoadOptions options(parser::OutputFormat::Standard);
  options.lean = true;
  options.checks_only = true;  // only the errors are printed
  options.parallel = &pool.runner();
  auto loaded = workspace::load_cli_workspaces(args.path, args.with, options);
  if (auto* message = std::get_if<std::string>(&loaded)) return report_failure(2, "error: " + *message);
  // The process ends right after this road: the workspace is not taken apart.
  const workspace::LoadedWorkspace& ws = keep_until_exit(std::get<workspace::LoadedWorkspace>(std::move(loaded)));

  Json errors = Json::array();
  for (const auto& e : ws.errors)
    errors.push_back(workspace::workspace_error_json(e, workspace::AbsentFields::WriteNull));
  std::string out = json::dump(errors, true);
  out += '\n';
  if (!write_stdout(out)) return kFatalStatus;
  return ws.errors.empty() ? 0 : 1;
}

}  // namespace zymc::cli
