// The workspaces a command line names: --with paths, the enclosing workspace of PATH, PATH
// as a directory, or PATH as a file of its own.
#include "workspace/file_read.hpp"
#include "workspace/loaders.hpp"
#include "workspace/paths.hpp"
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
  if (std::filesystem::is_regular_file(status)) {
    // A file named on its own is loaded on its own; one that cannot be read would load as
    // an empty, clean workspace.
    const std::filesystem::path file = canonical_or_same(start);
    if (!read_utf8_file(file, file.parent_path())) return "cannot read file as UTF-8 text: " + *path;
    return load_single_file(file, options);
  }
  return load_workspace_dir(start, options);
}

}  // namespace zymc::workspace
