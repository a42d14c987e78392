// Workspace roots: the "readme.zym.md" anchor test, the upward search for the enclosing
// root, and the search for workspaces nested below a directory.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "workspace/walk.hpp"

namespace zymc::workspace {

inline constexpr std::string_view kReadmeName = "readme.zym.md";

// True when `text` holds, anywhere, "[[", one or more characters other than "]", ":",
// optional white space and "__Workspace]]" (an annotation such as [[id: __Workspace]]).
bool has_workspace_anchor(std::string_view text);

// True when dir/"readme.zym.md" is a readable UTF-8 file inside `dir` that holds the
// anchor.
bool is_workspace_root(const std::filesystem::path& dir);

// The nearest directory at or above `start` (its parent when it names a file) that is a
// workspace root, in the absolute form of `start`.
std::optional<std::filesystem::path> find_workspace_root(const std::filesystem::path& start);

// The directories below `root` (never `root` itself) whose readme declares a workspace,
// honouring root's ignore rules, found at most `max_depth` levels down and sorted in
// component order (every directory before those below it).
std::vector<std::filesystem::path> find_nested_workspaces(const std::filesystem::path& root,
                                                          std::size_t max_depth);

// The directories of `found` that lie inside no directory kept before them, in order.
std::vector<std::filesystem::path> outermost(const std::vector<std::filesystem::path>& found);

// The name test of workspace files: extension "md" (the dot not first in the name) and
// ".zym." somewhere in the whole path text.
bool is_zym_file_path(const std::filesystem::path& path);

// True when `entry` is a symbolic link whose target does not lie inside `canonical_root`
// (or cannot be resolved). Such files are never read.
bool link_leaves_root(const WalkEntry& entry, const std::filesystem::path& canonical_root);

// Writes the warning line for a skipped link to standard error.
void warn_link_outside_root(const std::filesystem::path& path);

}  // namespace zymc::workspace
