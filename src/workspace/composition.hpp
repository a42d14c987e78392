// Composing several workspace roots into one result, and testing the references of the
// merged objects again.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "parser/parser.hpp"
#include "refs/parallel.hpp"
#include "workspace/listing.hpp"
#include "workspace/load_options.hpp"
#include "workspace/loaded_workspace.hpp"

namespace zymc::workspace {

struct WorkspaceComposition {
  std::vector<Json> objects;
  std::vector<std::string> files;
  std::vector<std::filesystem::path> disk_paths;  // where to read each entry of `files`
  std::vector<std::filesystem::path> disk_roots;  // the canonical directory each lies inside
  std::vector<workspace::WorkspaceError> errors;
  std::vector<workspace::WorkspaceInfo> workspaces;
};

// Loads each root and merges them. With a base, each root's prefix is its directory
// relative to the base (none when outside it); without, its workspace id. Reference
// errors of the roots are dropped (the caller rescans), and so are "nested_workspace"
// errors whose nested workspace is composed as well.
WorkspaceComposition compose_workspaces(const std::vector<RootListing>& roots,
                                        const std::optional<std::filesystem::path>& base, const LoadOptions& options);

// Scans every reference of the composition's objects against those objects, with the
// lines of its files as context, and appends one error per problem to `errors`. The files
// are read and scanned through `parallel` (on this thread when it is null).
void rescan_composed_references(const WorkspaceComposition& composition, std::vector<workspace::WorkspaceError>& errors,
                                const refs::ParallelFor* parallel);

}  // namespace zymc::workspace
