// zymc lsp-debug: runs one workspace command of the language server without a server,
// against a directory loaded as it is, and prints the answer.
#include <string>

#include "cli/process.hpp"
#include "cli/roads.hpp"
#include "db/index_db.hpp"
#include "db/sync.hpp"
#include "json/json.hpp"
#include "tree/builders.hpp"
#include "workspace/loaders.hpp"

namespace zymc::cli {

namespace {

constexpr std::string_view kWorkspaceTreeCommand = "zymc.getWorkspaceTree";

// The tree mode word: the second argument when it is text.
std::string_view mode_word(const Json& arguments) {
  if (arguments.is_array() && arguments.size() >= 2 && arguments[1].is_string()) {
    return arguments[1].get_ref<const std::string&>();
  }
  return "namespace";
}

}  // namespace

int run_lsp_debug_command(const LspDebug& args, rpc::ThreadPool& pool) {
  const std::optional<std::string> text = args.command ? args.command : stdin_text();
  if (!text) return kFatalStatus;

  auto parsed = json::parse(*text);
  if (!parsed.value) return report_fatal("Invalid JSON", parsed.error);
  const Json& request = *parsed.value;
  if (!request.is_object()) return report_fatal("Missing 'command' field");
  auto command_it = request.find("command");
  if (command_it == request.end() || !command_it->is_string()) return report_fatal("Missing 'command' field");
  const std::string command = command_it->get<std::string>();
  Json arguments = Json::array();
  if (auto it = request.find("arguments"); it != request.end() && it->is_array()) arguments = *it;

  workspace::LoadOptions full(parser::OutputFormat::Full);
  full.parallel = &pool.runner();
  // The directory is loaded as named: no workspace root is looked for above it.
  workspace::LoadedWorkspace loaded = workspace::load_workspace_dir(args.workspace, full);

  auto db = db::open_index_db();
  if (!db) return report_fatal("Failed to create DB", db.error().message);
  if (auto synced = db::sync_objects(*db, loaded.objects); !synced) {
    return report_fatal("Failed to sync objects", synced.error().message);
  }

  if (command != kWorkspaceTreeCommand) return report_failure(1, "Unknown command: " + command);

  Json tree = tree::build_tree(*db, tree::tree_mode_from_word(mode_word(arguments)));
  return write_stdout(json::dump(tree, true) + "\n") ? 0 : kFatalStatus;
}

}  // namespace zymc::cli
