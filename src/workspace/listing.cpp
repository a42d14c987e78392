#include "workspace/listing.hpp"

#include <algorithm>
#include <system_error>

#include "workspace/loaders.hpp"
#include "workspace/paths.hpp"
#include "workspace/root_loader.hpp"
#include "workspace/roots.hpp"
#include "workspace/walk.hpp"

namespace zymc::workspace {

namespace fs = std::filesystem;

namespace {

// How many levels below the walked directory a relative "/"-separated path lies.
std::size_t depth_of(std::string_view relative) {
  return static_cast<std::size_t>(std::count(relative.begin(), relative.end(), '/')) + 1;
}

// True when a path (as components) lies in one of the excluded directories.
bool in_excluded(const std::vector<std::string>& parts, const std::vector<std::vector<std::string>>& excluded_parts) {
  for (const auto& n : excluded_parts) {
    if (n.size() <= parts.size() && std::equal(n.begin(), n.end(), parts.begin())) return true;
  }
  return false;
}

std::vector<std::vector<std::string>> components_of(const std::vector<fs::path>& paths) {
  std::vector<std::vector<std::string>> out;
  out.reserve(paths.size());
  for (const fs::path& p : paths) out.push_back(path_components(p));
  return out;
}

}  // namespace

FileListing list_zym_files(const fs::path& dir, const IgnoreRules& rules, const std::vector<fs::path>& excluded,
                           std::size_t max_depth) {
  const std::vector<std::vector<std::string>> excluded_parts = components_of(excluded);
  const fs::path canonical_dir = canonical_or_same(dir);

  FileListing out;
  walk_tree(dir, max_depth, [&](const WalkEntry& e) {
    if (e.depth == 0) return WalkAction::Continue;
    if (is_ignored(e.path, dir, rules, e.is_dir)) return WalkAction::SkipDirectory;
    if (!excluded_parts.empty() && in_excluded(path_components(e.path), excluded_parts)) {
      return WalkAction::SkipDirectory;
    }
    if (!is_zym_file_path(e.path)) return WalkAction::Continue;
    if (link_leaves_root(e, canonical_dir)) {
      out.links_outside.push_back(e.path);
      return WalkAction::Continue;
    }
    std::string rel = relative_slash_text(e.path, dir).value_or(path_to_slash_string(e.path));
    if (rel.empty()) return WalkAction::Continue;
    out.paths.push_back(e.path);
    out.files.push_back(std::move(rel));
    return WalkAction::Continue;
  });
  return out;
}

bool lists_file(const fs::path& dir, const fs::path& path, const IgnoreRules& rules,
                const std::vector<fs::path>& excluded) {
  if (!path_starts_with(path, dir) || same_path(path, dir)) return false;
  if (!is_zym_file_path(path) || is_ignored(path, dir, rules, false)) return false;
  if (in_excluded(path_components(path), components_of(excluded))) return false;
  std::error_code ec;
  for (fs::path d = path.parent_path(); !same_path(d, dir) && path_starts_with(d, dir); d = d.parent_path()) {
    if (fs::is_symlink(fs::symlink_status(d, ec))) return false;
  }
  WalkEntry entry;
  entry.path = path;
  entry.is_symlink = fs::is_symlink(fs::symlink_status(path, ec));
  return !link_leaves_root(entry, canonical_or_same(dir));
}

void sort_in_workspace_order(FileListing& listing) {
  std::vector<std::size_t> order(listing.files.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return workspace_path_less(listing.files[a], listing.files[b]);
  });
  FileListing sorted;
  sorted.paths.reserve(order.size());
  sorted.files.reserve(order.size());
  for (std::size_t i : order) {
    sorted.paths.push_back(std::move(listing.paths[i]));
    sorted.files.push_back(std::move(listing.files[i]));
  }
  sorted.links_outside = std::move(listing.links_outside);
  listing = std::move(sorted);
}

RootListing list_workspace_root(const fs::path& root) {
  RootListing out;
  out.root = root;
  out.nested = find_nested_workspaces(root, kNoDepthLimit);
  out.files = list_zym_files(root, load_ignore_rules(root), out.nested, kNoDepthLimit);
  sort_in_workspace_order(out.files);
  return out;
}

std::uint64_t DirListing::file_count() const {
  std::uint64_t count = loose.files.size();
  for (const RootListing& r : roots) count += r.files.files.size();
  return count;
}

DirListing list_workspace_dir(const fs::path& dir) {
  DirListing out;
  out.dir = dir;
  const IgnoreRules rules = load_ignore_rules(dir);

  // The directory is itself a workspace root (unless its own readme is ignored).
  const fs::path own_readme = dir / kReadmeName;
  std::error_code ec;
  if (fs::exists(own_readme, ec) && !is_ignored(own_readme, dir, rules, fs::is_directory(own_readme, ec)) &&
      is_workspace_root(dir)) {
    out.shape = DirListing::Shape::Root;
    out.roots.push_back(list_workspace_root(dir));
    return out;
  }

  // Workspace roots anywhere below, in walk order.
  const fs::path canonical_dir = canonical_or_same(dir);
  std::vector<fs::path> roots;
  walk_tree(dir, kNoDepthLimit, [&](const WalkEntry& e) {
    if (e.depth > 0 && is_ignored(e.path, dir, rules, e.is_dir)) return WalkAction::SkipDirectory;
    if (e.depth == 0 || e.is_dir || e.path.filename().native() != kReadmeName) return WalkAction::Continue;
    if (link_leaves_root(e, canonical_dir)) return WalkAction::Continue;
    if (is_workspace_root(e.path.parent_path())) roots.push_back(e.path.parent_path());
    return WalkAction::Continue;
  });
  if (!roots.empty()) {
    out.shape = DirListing::Shape::Composition;
    for (const fs::path& r : roots) out.roots.push_back(list_workspace_root(r));
    out.loose = list_zym_files(dir, rules, roots, kFileScanDepth);
    sort_in_workspace_order(out.loose);
    return out;
  }

  // No workspace: the directory is one when a ZYM.md file (a skipped link too) lies within
  // the scan depth.
  RootListing implicit = list_workspace_root(dir);
  bool has_file = false;
  for (const std::string& f : implicit.files.files) has_file = has_file || depth_of(f) <= kFileScanDepth;
  for (const fs::path& link : implicit.files.links_outside) {
    has_file = has_file || depth_of(relative_slash_text(link, dir).value_or("")) <= kFileScanDepth;
  }
  if (has_file) {
    out.shape = DirListing::Shape::Implicit;
    out.roots.push_back(std::move(implicit));
  }
  return out;
}

}  // namespace zymc::workspace
