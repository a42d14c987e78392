// The process-wide settings of the MCP server: the --force-root directory, the --with
// paths, the workspaces it keeps between calls and the runner of the process's worker
// pool. Each is set at most once, at start-up, and read without a lock afterwards.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "refs/parallel.hpp"

namespace zymc::ops {

class WorkspaceCache;

// The settings as one value, so that the workspace resolution can also be driven by an
// explicit set (the process-wide one is the default).
struct ServeSettings {
  std::optional<std::filesystem::path> force_root;            // as the user gave it
  std::optional<std::vector<std::string>> served_with_paths;  // unchanged, command-line order
  WorkspaceCache* workspace_cache = nullptr;                  // the server's kept workspaces; none: load afresh
  const refs::ParallelFor* parallel = nullptr;                // loads run through it; null: on the caller's thread
};

// Stores the --force-root directory. Returns false (and changes nothing) when it was
// already set.
bool set_force_root(std::filesystem::path root);

// Stores the --with paths. Returns false (and changes nothing) when they were already set.
bool set_served_with_paths(std::vector<std::string> paths);

// Stores the cache of the server's kept workspaces (it must live as long as the process
// serves). Returns false (and changes nothing) when it was already set.
bool set_workspace_cache(WorkspaceCache* cache);

// Stores the runner that loads use. Returns false (and changes nothing) when it was already set.
bool set_parallel_runner(const refs::ParallelFor* parallel);

// The stored values, or nothing while unset.
const std::filesystem::path* force_root();
const std::vector<std::string>* served_with_paths();

// A copy of the settings as they stand.
ServeSettings current_settings();

}  // namespace zymc::ops
