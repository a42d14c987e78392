/*
 * Orders workspace files and turns a directory or a single file into a listing, which is then
 * loaded. Both entry points end in `load_listed_root`, so they differ only in how the listing is
 * made.
 */
#include "workspace/root_loader.hpp"

#include <utility>

#include "parser/utils.hpp"
#include "workspace/live_workspace.hpp"
#include "workspace/paths.hpp"
#include "workspace/roots.hpp"

namespace zymc::workspace {

namespace fs = std::filesystem;

namespace {

std::pair<std::string_view, std::string_view> split_dir_name(std::string_view path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return {std::string_view(), path};
  return {path.substr(0, slash), path.substr(slash + 1)};
}

}  // namespace

bool workspace_path_less(std::string_view a, std::string_view b) {
  auto [da, na] = split_dir_name(a);
  auto [db, nb] = split_dir_name(b);
  // Directory texts compare whole, so files directly in "a" come before those in "a/b", with "a-b"
  // between them because "-" is a smaller byte than "/".
  if (da != db) return da < db;
  const bool ra = na == kReadmeName;
  const bool rb = nb == kReadmeName;
  if (ra != rb) return ra;
  return na < nb;
}

std::vector<std::string> split_lines(std::string_view text) {
  const std::vector<std::string_view> views = parser::split_lines(text);
  // The views point into `text`; copying them into strings lets the result outlive it.
  return {views.begin(), views.end()};
}

LoadedWorkspace load_workspace_root(const fs::path& root, const LoadOptions& options) {
  return load_listed_root(list_workspace_root(root), options);
}

LoadedWorkspace load_single_file(const fs::path& file, const LoadOptions& options) {
  // The file itself, not a link to it, is loaded: its own directory is the root.
  const fs::path absolute = absolute_path(file);
  RootListing listing;
  listing.root = absolute.has_parent_path() ? absolute.parent_path() : fs::path("/");
  // The two lists run in parallel: the path to read and, at the same index, its name relative to
  // the root.
  listing.files.paths = {absolute};
  listing.files.files = {absolute.filename().string()};
  return load_listed_root(listing, options);
}

LoadedWorkspace load_listed_root(const RootListing& listing, const LoadOptions& options) {
  return LiveWorkspace::load_once(listing, options);
}

}  // namespace zymc::workspace
