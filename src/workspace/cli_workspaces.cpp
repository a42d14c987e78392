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
  if (auto root = find_workspace_root(start)) return load_workspace_root(*root, options);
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
