// The entry points that callers outside the loader use: any directory, a list of --with
// paths, and the workspaces named on a command line.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "parser/parser.hpp"
#include "workspace/listing.hpp"
#include "workspace/load_options.hpp"
#include "workspace/loaded_workspace.hpp"

namespace zymc::workspace {

// The deepest level visited when looking for loose files or for the first ZYM.md file of
// an implicit workspace (the directory itself is level 0).
inline constexpr std::size_t kFileScanDepth = 5;
// How deep below a --with path its one workspace is looked for.
inline constexpr std::size_t kWorkspaceSearchDepth = 5;

// A loaded workspace, or the message that says why there is none.
using LoadOutcome = std::variant<LoadedWorkspace, std::string>;

// Loads whatever `dir` is: a workspace root; a folder holding workspaces (composed with
// the loose ZYM.md files beside them); a folder of ZYM.md files (an implicit workspace);
// or nothing (an empty result). Never fails.
LoadedWorkspace load_workspace_dir(const std::filesystem::path& dir, const LoadOptions& options);

// The same over a listing of the directory made beforehand: exactly its files are read.
LoadedWorkspace load_listed_dir(const DirListing& listing, const LoadOptions& options);

// The roots that --with arguments stand for, one per argument in order, each the argument
// itself when it is a root, else the one outermost workspace within five levels below it.
// The roots stop at the first argument that names none; `refusal` is the message of the
// first argument that cannot be served (missing, no workspace, several, a root given twice).
struct WithRoots {
  std::vector<std::filesystem::path> roots;
  std::optional<std::string> refusal;
};

WithRoots find_with_roots(const std::vector<std::string>& paths);

// Composes the workspaces named by the --with arguments, each a root or a directory that
// holds exactly one outermost workspace within five levels; refuses missing paths, paths
// without a workspace or with several, a root named twice and repeated workspace ids.
LoadOutcome compose_with_paths(const std::vector<std::string>& paths, const LoadOptions& options);

// Composes listed --with roots (`find_with_roots`, then `list_workspace_root` of each);
// refuses repeated workspace ids.
LoadOutcome compose_listed_roots(const std::vector<RootListing>& roots, const LoadOptions& options);

// The workspaces of a command line: the --with composition, or the workspace that encloses
// PATH (default "."), or else PATH loaded as a plain directory, or as a workspace of its
// own when it names a file. A PATH that does not exist, or is neither a file nor a
// directory, is refused.
LoadOutcome load_cli_workspaces(const std::optional<std::string>& path, const std::vector<std::string>& with,
                                const LoadOptions& options);

}  // namespace zymc::workspace
