// A small iterative directory walker: depth-first, entries of each directory in byte
// order of their names, symbolic links never entered (except the starting directory),
// unreadable entries skipped, directories of the kernel's pseudo file systems (/proc,
// /sys and the like) never listed, and directories pruned on request. On request it also
// stamps files as it lists them (size, times, inode), from the open directory, so that a
// listing that must know them costs no second look-up of each path.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace zymc::workspace {

inline constexpr std::size_t kNoDepthLimit = std::numeric_limits<std::size_t>::max();

// The stat() of a file (links followed); all zero for a file that cannot be examined.
struct FileStamp {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  std::int64_t modified_ns = 0;
  std::int64_t changed_ns = 0;
  bool exists = false;

  bool operator==(const FileStamp&) const = default;
};

FileStamp stamp_file(const std::filesystem::path& path);
FileStamp stamp_of(const struct stat& st);

// True when `dir` lies on one of the kernel's pseudo file systems (process and system
// tables, control groups, debugging and security interfaces, terminal devices): places
// that hold no user files and can be very large. Told by the file system's type.
bool on_pseudo_file_system(const std::filesystem::path& dir);

// The wall clock in nanoseconds since the epoch.
std::int64_t wall_clock_ns();

struct WalkEntry {
  std::filesystem::path path;  // the start joined with the entry's components
  std::string name;            // the last component (empty for the start)
  std::size_t depth = 0;       // 0 for the start itself
  bool is_dir = false;         // a directory, not a symbolic link
  bool is_symlink = false;
  std::optional<FileStamp> stamp;  // set when the walk stamps the entry
};

enum class WalkAction { Continue, SkipDirectory, Stop };

// Visits `start` (depth 0) and every entry below it down to `max_depth`; a directory on a
// pseudo file system is visited but not listed. Returning
// SkipDirectory for a directory keeps the walk out of it; Stop ends the walk. Entries that
// are not directories and whose names end in `stamp_suffix` (none when it is empty) carry
// the stamp of the file they name.
void walk_tree(const std::filesystem::path& start, std::size_t max_depth,
               const std::function<WalkAction(const WalkEntry&)>& visit, std::string_view stamp_suffix = {});

}  // namespace zymc::workspace
