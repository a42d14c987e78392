// What a listed load depends on, as it stands on disk: the listing's shape and the size,
// times and inode of every listed file and of the files that decide the listing (ignore
// files, nested workspaces' readmes). Two states that compare equal file by file describe
// the same load, unless a file changed within the granularity of its time stamps; a
// state says which files are that recent.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "refs/parallel.hpp"
#include "workspace/listing.hpp"

namespace zymc::workspace {

// A file changed less than this before a state was taken may change again with the same
// stamp: its text is compared too.
inline constexpr std::int64_t kStampSlackNs = 3'000'000'000;

struct ListingState {
  // The shape, roots, nested workspaces, and links and names passed over: any difference
  // changes which files are loaded and how.
  std::string structure;
  // Ignore files and nested workspaces' readmes: a change reloads the whole workspace.
  std::vector<std::pair<std::filesystem::path, FileStamp>> guards;
  // Every listed file, in listing order, and its stamp.
  std::vector<std::filesystem::path> files;
  std::vector<FileStamp> stamps;
  // The wall clock just before the stamps were taken, in nanoseconds since the epoch.
  std::int64_t taken_ns = 0;

  // Whether file `i` changed less than `slack_ns` before the state was taken, so recently
  // that a later change could keep its stamp.
  bool recent(std::size_t i, std::int64_t slack_ns = kStampSlackNs) const;
};

// The state of a directory's listing, or of the listed roots of a --with composition.
// The files are stamped through `parallel` (null: on the calling thread).
ListingState listing_state(const DirListing& listing, const refs::ParallelFor* parallel = nullptr);
ListingState listing_state(const std::vector<RootListing>& roots, const refs::ParallelFor* parallel = nullptr);

// Whether a file name makes a change of the file reload the whole workspace: a readme
// declares the workspace or a namespace.
bool is_readme_path(const std::filesystem::path& path);

}  // namespace zymc::workspace
