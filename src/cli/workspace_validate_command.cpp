#include <string>

#include "cli/process.hpp"
#include "cli/roads.hpp"
#include "json/json.hpp"
#include "parser/parser.hpp"
#include "workspace/loaded_workspace.hpp"
#include "workspace/loaders.hpp"

namespace zymc::cli {

void run_workspace_validate_command(const Validate& args, rpc::ThreadPool& pool) {
  workspace::LoadOptions options(parser::OutputFormat::Standard);
  options.lean = true;
  options.parallel = &pool.runner();
  auto loaded = workspace::load_cli_workspaces(args.path, args.with, options);
  if (auto* message = std::get_if<std::string>(&loaded)) fail(2, "error: " + *message);
  const workspace::LoadedWorkspace& ws = std::get<workspace::LoadedWorkspace>(loaded);

  Json errors = Json::array();
  for (const auto& e : ws.errors)
    errors.push_back(workspace::workspace_error_json(e, workspace::AbsentFields::WriteNull));
  std::string out = json::dump(errors, true);
  out += '\n';
  write_stdout(out);
  exit_process(ws.errors.empty() ? 0 : 1);
}

}  // namespace zymc::cli
