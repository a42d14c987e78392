// Finding the workspace that a path stands for: the start directory itself when it is a
// root, else the outermost workspaces within a few levels below it (one is the root;
// several are composed at the start directory unless two declare the same id), else the
// nearest root above it. A search may be confined to a directory: no readme outside it is
// read and the upward search stops at its edge.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace zymc::workspace {

// How far below the start directory nested workspaces are looked for.
inline constexpr std::size_t kDownSearchLevels = 5;

enum class RootFound : std::uint8_t {
  Self,           // the start directory is a root
  Down,           // the one outermost workspace below it
  DownComposing,  // several outermost workspaces below it, composed at the start directory
  Up,             // the nearest root above it
};

struct FoundRoot {
  std::filesystem::path root;
  RootFound how = RootFound::Self;
  std::size_t composed = 0;  // for DownComposing: how many workspaces
};

// Workspaces below the start directory that cannot be composed: two declare `id`.
struct AmbiguousRoots {
  std::string id;
  std::vector<std::filesystem::path> candidates;  // every outermost workspace, in component order
};

struct NoRoot {};

using RootSearchOutcome = std::variant<FoundRoot, AmbiguousRoots, NoRoot>;

// Searches from the canonical directory `start`. With `confine` (canonical), readmes outside
// it are treated as absent.
RootSearchOutcome search_workspace_root(const std::filesystem::path& start,
                                        const std::optional<std::filesystem::path>& confine);

// True when `path` can be read under `confine`: there is no confinement, or its canonical
// form lies inside the confining directory.
bool readable_within(const std::filesystem::path& path, const std::optional<std::filesystem::path>& confine);

}  // namespace zymc::workspace
