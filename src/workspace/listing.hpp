// What loading a directory reads, found by listing alone: the one walk that decides which
// files a workspace loads, and the shape of a directory (one root, several roots with loose
// files beside them, an implicit workspace, or nothing). A listing reads no file other than
// readmes, so its file count can bound a load before anything is parsed, and the loader
// then reads exactly the listed files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "workspace/ignore.hpp"
#include "workspace/walk.hpp"

namespace zymc::workspace {

// The files of one walk, in walk order until a caller sorts them.
struct FileListing {
  std::vector<std::filesystem::path> paths;  // the walked directory joined with each file's components
  std::vector<std::string> files;            // the same, relative to the walked directory, "/" separators
  // Symbolic links to files outside the walked directory, skipped; the loader warns about
  // each when it loads the listing.
  std::vector<std::filesystem::path> links_outside;
  // Files whose path below the walked directory is not UTF-8 text: no result can name
  // them, so they are skipped; the loader reports each as an error.
  std::vector<std::filesystem::path> bad_names;
  // When the listing was asked to stamp its files: each file's stamp (as `paths`), taken as
  // it was listed, and the wall clock before the walk began.
  std::vector<FileStamp> stamps;
  std::int64_t stamped_ns = 0;
};

// Walks `dir` down to `max_depth` and lists the files a load reads: names that pass
// `is_zym_file_path`, hidden by no rule of `rules` (an ignored directory is not entered),
// inside none of the `excluded` directories, and not links that lead outside `dir`. With
// `stamp`, the files are stamped as they are listed.
FileListing list_zym_files(const std::filesystem::path& dir, const IgnoreRules& rules,
                           const std::vector<std::filesystem::path>& excluded, std::size_t max_depth,
                           bool stamp = false);

// Whether `list_zym_files` without a depth limit lists `path`, a path below `dir`, decided
// for this path alone: the same name, ignore, exclusion and link tests, and no linked
// directory on the way (the walk enters none).
bool lists_file(const std::filesystem::path& dir, const std::filesystem::path& path, const IgnoreRules& rules,
                const std::vector<std::filesystem::path>& excluded);

// Sorts a listing into the workspace file order (`workspace_path_less`), stably.
void sort_in_workspace_order(FileListing& listing);

// One workspace root: its nested workspaces (left out of it) and its files in workspace order.
struct RootListing {
  std::filesystem::path root;
  std::vector<std::filesystem::path> nested;  // component order
  FileListing files;
};

// Made in one walk of the tree: the readmes below the root that declare a workspace are read
// as they are met, and the files found inside those workspaces are dropped afterwards.
RootListing list_workspace_root(const std::filesystem::path& root, bool stamp = false);

// Whatever a directory is, as `load_workspace_dir` loads it.
struct DirListing {
  enum class Shape : std::uint8_t {
    Root,         // the directory is a workspace root: `roots` holds it alone
    Composition,  // workspace roots below it, composed with the `loose` files beside them
    Implicit,     // no workspace, but ZYM.md files: `roots` holds the directory alone
    Empty,        // nothing to load
  };
  Shape shape = Shape::Empty;
  std::filesystem::path dir;
  std::vector<RootListing> roots;
  FileListing loose;  // in workspace order

  // The number of files that loading the listing reads.
  std::uint64_t file_count() const;
};

// With `stamp`, the listed files are stamped as they are listed.
DirListing list_workspace_dir(const std::filesystem::path& dir, bool stamp = false);

}  // namespace zymc::workspace
