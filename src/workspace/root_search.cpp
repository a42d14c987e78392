/*
 * Finds the workspace root for a directory by trying the directory itself, then workspaces below
 * it, then its ancestors; the first step that gives an answer ends the search.
 */
#include "workspace/root_search.hpp"

#include "workspace/declarations.hpp"
#include "workspace/paths.hpp"
#include "workspace/roots.hpp"

namespace zymc::workspace {

namespace fs = std::filesystem;

namespace {

bool confined_is_workspace_root(const fs::path& dir, const std::optional<fs::path>& confine) {
  if (!readable_within(dir / kReadmeName, confine)) return false;
  return is_workspace_root(dir);
}

std::optional<std::string> confined_workspace_id(const fs::path& dir, const std::optional<fs::path>& confine) {
  if (!readable_within(dir / kReadmeName, confine)) return std::nullopt;
  return declared_workspace_id(dir);
}

}  // namespace

bool readable_within(const fs::path& path, const std::optional<fs::path>& confine) {
  if (!confine) return true;
  // `confine` is compared as given, so it must already be canonical. Under it, a path that does
  // not exist counts as unreadable.
  auto canonical = canonical_path(path);
  return canonical && path_starts_with(*canonical, *confine);
}

RootSearchOutcome search_workspace_root(const fs::path& start, const std::optional<fs::path>& confine) {
  // Self.
  if (confined_is_workspace_root(start, confine)) return FoundRoot{start, RootFound::Self, 0};

  // Down.
  const std::vector<fs::path> below = outermost(find_nested_workspaces(start, kDownSearchLevels));
  if (below.size() == 1) return FoundRoot{below.front(), RootFound::Down, 0};
  if (below.size() >= 2) {
    std::vector<std::string> ids;
    for (const fs::path& dir : below) {
      auto id = confined_workspace_id(dir, confine);
      // A directory without an id cannot clash, yet it still counts in `below.size()`.
      if (!id) continue;
      for (const std::string& earlier : ids) {
        // One repeated id is enough: "x", "y", "x" stops at the third, and the result carries
        // every directory found, not just the clashing two.
        if (earlier == *id) return AmbiguousRoots{std::move(*id), below};
      }
      ids.push_back(std::move(*id));
    }
    return FoundRoot{start, RootFound::DownComposing, below.size()};
  }

  // Up. Under a confinement only the directories inside it are looked at, so no readme
  // outside it is read.
  if (confine) {
    for (fs::path dir = start; path_starts_with(dir, *confine); dir = dir.parent_path()) {
      if (confined_is_workspace_root(dir, confine)) return FoundRoot{dir, RootFound::Up, 0};
      // The parent of "/" is "/" itself, so with a confinement of "/" the loop would never end
      // without this.
      if (dir == dir.parent_path()) break;
    }
    return NoRoot{};
  }
  if (auto up = find_workspace_root(start)) return FoundRoot{*up, RootFound::Up, 0};
  return NoRoot{};
}

}  // namespace zymc::workspace
