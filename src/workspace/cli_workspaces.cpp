#include "workspace/loaders.hpp"
#include "workspace/root_loader.hpp"
#include "workspace/roots.hpp"

namespace zymc::workspace {

LoadOutcome load_cli_workspaces(const std::optional<std::string>& path, const std::vector<std::string>& with,
                                const LoadOptions& options) {
  if (path && !with.empty()) {
    return std::string("a positional PATH and --with are mutually exclusive; pass every workspace as --with");
  }
  if (!with.empty()) return compose_with_paths(with, options);
  const std::filesystem::path start(path.value_or("."));
  // A mistyped path must not load as an empty, clean workspace.
  std::error_code ec;
  const std::filesystem::file_status status = std::filesystem::status(start, ec);
  if (path && !std::filesystem::exists(status)) return "path does not exist: " + *path;
  if (path && !std::filesystem::is_directory(status) && !std::filesystem::is_regular_file(status)) {
    return "path is neither a file nor a directory: " + *path;
  }
  if (auto root = find_workspace_root(start)) return load_workspace_root(*root, options);
  if (std::filesystem::is_regular_file(status)) return load_single_file(start, options);
  return load_workspace_dir(start, options);
}

const Json* error_message_of(const Json& envelope) {
  const Json* at = &envelope;
  for (const char* token : {"error", "message"}) {
    if (!at->is_object()) return nullptr;
    auto it = at->find(token);
    if (it == at->end()) return nullptr;
    at = &*it;
  }
  return at;
}

}  // namespace zymc::workspace
