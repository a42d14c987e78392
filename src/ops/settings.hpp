// The options a server passes with each request: the --force-root directory, the --with
// paths it serves, the workspaces it keeps between requests and the runner of its worker
// pool. The MCP server fixes them once at start-up.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "refs/parallel.hpp"

namespace zymc::ops {

class WorkspaceCache;

struct ServeSettings {
  std::optional<std::filesystem::path> force_root;            // as the user gave it
  std::optional<std::vector<std::string>> served_with_paths;  // unchanged, command-line order
  WorkspaceCache* workspace_cache = nullptr;                  // the server's kept workspaces; none: load afresh
  const refs::ParallelFor* parallel = nullptr;                // loads run through it; null: on the caller's thread
};

}  // namespace zymc::ops
