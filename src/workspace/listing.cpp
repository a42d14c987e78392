#include "workspace/listing.hpp"

#include <algorithm>
#include <system_error>

#include "unicode/unicode.hpp"
#include "workspace/file_read.hpp"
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

// Names whose files are stamped when a listing stamps: every name `is_zym_file_path` takes.
constexpr std::string_view kStampSuffix = ".md";

// Adds the entry to the listing when it is a file a load reads (a link leading outside the
// directory is kept aside).
void add_listed_file(const WalkEntry& e, const fs::path& dir, const fs::path& canonical_dir, FileListing& out) {
  if (!is_zym_file_path(e.path)) return;
  if (link_leaves_root(e, canonical_dir)) {
    out.links_outside.push_back(e.path);
    return;
  }
  if (!unicode::is_valid_utf8(e.path.native()) &&
      !unicode::is_valid_utf8(e.path.lexically_relative(dir).native())) {
    out.bad_names.push_back(e.path);
    return;
  }
  std::string rel = relative_slash_text(e.path, dir).value_or(path_to_slash_string(e.path));
  if (rel.empty()) return;
  out.paths.push_back(e.path);
  out.files.push_back(std::move(rel));
  // A stamping walk stamps every file it lists; anything else named like one is looked up.
  if (out.stamped_ns != 0) out.stamps.push_back(e.stamp ? *e.stamp : stamp_file(e.path));
}

// Walks `dir` down to `max_depth` for a listing: entries hidden by `rules` are passed over
// (an ignored directory is not entered); `also(entry, canonical dir)` sees every other
// entry and may keep the walk out of a directory; then the files a load reads are listed.
template <class Also>
FileListing walk_listing(const fs::path& dir, const IgnoreRules& rules, std::size_t max_depth, bool stamp,
                         Also&& also) {
  const fs::path canonical_dir = canonical_or_same(dir);
  FileListing out;
  if (stamp) out.stamped_ns = wall_clock_ns();
  walk_tree(
      dir, max_depth,
      [&](const WalkEntry& e) {
        if (e.depth == 0) return WalkAction::Continue;
        if (is_ignored(e.path, dir, rules, e.is_dir)) return WalkAction::SkipDirectory;
        if (also(e, canonical_dir) == WalkAction::SkipDirectory) return WalkAction::SkipDirectory;
        add_listed_file(e, dir, canonical_dir, out);
        return WalkAction::Continue;
      },
      stamp ? kStampSuffix : std::string_view());
  return out;
}

}  // namespace

FileListing list_zym_files(const fs::path& dir, const IgnoreRules& rules, const std::vector<fs::path>& excluded,
                           std::size_t max_depth, bool stamp) {
  const std::vector<std::vector<std::string>> excluded_parts = components_of(excluded);
  return walk_listing(dir, rules, max_depth, stamp, [&](const WalkEntry& e, const fs::path&) {
    const bool out = !excluded_parts.empty() && in_excluded(path_components(e.path), excluded_parts);
    return out ? WalkAction::SkipDirectory : WalkAction::Continue;
  });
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
  if (std::is_sorted(listing.files.begin(), listing.files.end(), workspace_path_less)) return;
  std::vector<std::size_t> order(listing.files.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return workspace_path_less(listing.files[a], listing.files[b]);
  });
  FileListing sorted;
  sorted.paths.reserve(order.size());
  sorted.files.reserve(order.size());
  const bool stamped = listing.stamps.size() == order.size();
  for (std::size_t i : order) {
    sorted.paths.push_back(std::move(listing.paths[i]));
    sorted.files.push_back(std::move(listing.files[i]));
    if (stamped) sorted.stamps.push_back(listing.stamps[i]);
  }
  sorted.links_outside = std::move(listing.links_outside);
  sorted.bad_names = std::move(listing.bad_names);
  sorted.stamped_ns = listing.stamped_ns;
  listing = std::move(sorted);
}

RootListing list_workspace_root(const fs::path& root, bool stamp) {
  RootListing out;
  out.root = root;
  FileListing all = walk_listing(
      root, load_ignore_rules(root), kNoDepthLimit, stamp, [&](const WalkEntry& e, const fs::path& canonical_root) {
        // A readme below the root's own (one that leads out of the tree is not read).
        if (!e.is_dir && e.depth > 1 && e.name == kReadmeName && !link_leaves_root(e, canonical_root)) {
          auto text = read_utf8_file(e.path, canonical_root);
          if (text && has_workspace_anchor(*text)) out.nested.push_back(e.path.parent_path());
        }
        return WalkAction::Continue;
      });
  std::stable_sort(out.nested.begin(), out.nested.end(), path_component_less);

  // The nested workspaces' files are not the root's.
  if (out.nested.empty()) {
    out.files = std::move(all);
  } else {
    const std::vector<std::vector<std::string>> excluded_parts = components_of(out.nested);
    out.files.stamped_ns = all.stamped_ns;
    for (std::size_t i = 0; i < all.paths.size(); ++i) {
      if (in_excluded(path_components(all.paths[i]), excluded_parts)) continue;
      out.files.paths.push_back(std::move(all.paths[i]));
      out.files.files.push_back(std::move(all.files[i]));
      if (!all.stamps.empty()) out.files.stamps.push_back(all.stamps[i]);
    }
    for (fs::path& link : all.links_outside) {
      if (!in_excluded(path_components(link), excluded_parts)) out.files.links_outside.push_back(std::move(link));
    }
    for (fs::path& bad : all.bad_names) {
      if (!in_excluded(path_components(bad), excluded_parts)) out.files.bad_names.push_back(std::move(bad));
    }
  }
  sort_in_workspace_order(out.files);
  return out;
}

std::uint64_t DirListing::file_count() const {
  std::uint64_t count = loose.files.size();
  for (const RootListing& r : roots) count += r.files.files.size();
  return count;
}

DirListing list_workspace_dir(const fs::path& dir, bool stamp) {
  DirListing out;
  out.dir = dir;
  const IgnoreRules rules = load_ignore_rules(dir);

  // The directory is itself a workspace root (unless its own readme is ignored).
  const fs::path own_readme = dir / kReadmeName;
  std::error_code ec;
  if (fs::exists(own_readme, ec) && !is_ignored(own_readme, dir, rules, fs::is_directory(own_readme, ec)) &&
      is_workspace_root(dir)) {
    out.shape = DirListing::Shape::Root;
    out.roots.push_back(list_workspace_root(dir, stamp));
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
    for (const fs::path& r : roots) out.roots.push_back(list_workspace_root(r, stamp));
    out.loose = list_zym_files(dir, rules, roots, kFileScanDepth, stamp);
    sort_in_workspace_order(out.loose);
    return out;
  }

  // No workspace: the directory is one when a ZYM.md file (a skipped link too) lies within
  // the scan depth.
  RootListing implicit = list_workspace_root(dir, stamp);
  bool has_file = false;
  for (const std::string& f : implicit.files.files) has_file = has_file || depth_of(f) <= kFileScanDepth;
  for (const auto* skipped : {&implicit.files.links_outside, &implicit.files.bad_names}) {
    for (const fs::path& file : *skipped) {
      has_file = has_file || depth_of(relative_slash_text(file, dir).value_or("")) <= kFileScanDepth;
    }
  }
  if (has_file) {
    out.shape = DirListing::Shape::Implicit;
    out.roots.push_back(std::move(implicit));
  }
  return out;
}

}  // namespace zymc::workspace
