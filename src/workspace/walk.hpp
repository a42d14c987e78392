// A small iterative directory walker: depth-first, entries of each directory in byte
// order of their names, symbolic links never entered (except the starting directory),
// unreadable entries skipped, and directories pruned on request.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <limits>

namespace zymc::workspace {

inline constexpr std::size_t kNoDepthLimit = std::numeric_limits<std::size_t>::max();

struct WalkEntry {
  std::filesystem::path path;  // the start joined with the entry's components
  std::size_t depth = 0;       // 0 for the start itself
  bool is_dir = false;         // a directory, not a symbolic link
  bool is_symlink = false;
};

enum class WalkAction { Continue, SkipDirectory, Stop };

// Visits `start` (depth 0) and every entry below it down to `max_depth`. Returning
// SkipDirectory for a directory keeps the walk out of it; Stop ends the walk.
void walk_tree(const std::filesystem::path& start, std::size_t max_depth,
               const std::function<WalkAction(const WalkEntry&)>& visit);

}  // namespace zymc::workspace
