#include "workspace/walk.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/vfs.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace zymc::workspace {

namespace fs = std::filesystem;

namespace {

std::int64_t ns_of(const timespec& t) { return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec; }

// The types of the kernel's pseudo file systems. (Device directories under devtmpfs share
// the type of tmpfs, which holds user files, so they are walked; they are small.)
bool is_pseudo_type(std::uint64_t type) {
  constexpr std::uint64_t kConfigFs = 0x62656570;
  constexpr std::uint64_t kFuseCtl = 0x65735543;
  constexpr std::uint64_t kMqueue = 0x19800202;
  switch (type) {
    case PROC_SUPER_MAGIC:
    case SYSFS_MAGIC:
    case DEVPTS_SUPER_MAGIC:
    case CGROUP_SUPER_MAGIC:
    case CGROUP2_SUPER_MAGIC:
    case DEBUGFS_MAGIC:
    case TRACEFS_MAGIC:
    case SECURITYFS_MAGIC:
    case SELINUX_MAGIC:
    case SMACK_MAGIC:
    case AAFS_MAGIC:
    case PSTOREFS_MAGIC:
    case EFIVARFS_MAGIC:
    case BPF_FS_MAGIC:
    case BINFMTFS_MAGIC:
    case BINDERFS_SUPER_MAGIC:
    case NSFS_MAGIC:
    case RDTGROUP_SUPER_MAGIC:
    case USBDEVICE_SUPER_MAGIC:
    case HUGETLBFS_MAGIC:
    case kConfigFs:
    case kFuseCtl:
    case kMqueue:
      return true;
    default:
      return false;
  }
}

bool pseudo_fd(int fd) {
  struct statfs info {};
  return ::fstatfs(fd, &info) == 0 && is_pseudo_type(static_cast<std::uint64_t>(info.f_type));
}

// The entries of one directory, sorted by name so that every walk sees the same order.
std::vector<WalkEntry> list_directory(const fs::path& dir, std::size_t depth, std::string_view stamp_suffix) {
  std::vector<WalkEntry> entries;
  DIR* stream = ::opendir(dir.c_str());
  if (stream == nullptr) return entries;
  const int fd = ::dirfd(stream);
  if (pseudo_fd(fd)) {
    ::closedir(stream);
    return entries;
  }
  while (const dirent* ent = ::readdir(stream)) {
    const std::string_view name(ent->d_name);
    if (name == "." || name == "..") continue;
    // The entry's type comes from the directory listing when the file system gives it,
    // which saves a look-up per entry; otherwise it is looked up (without following a
    // link, as the link test comes first).
    unsigned char type = ent->d_type;
    if (type == DT_UNKNOWN) {
      struct stat st {};
      if (::fstatat(fd, ent->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      type = S_ISLNK(st.st_mode) ? DT_LNK : S_ISDIR(st.st_mode) ? DT_DIR : DT_REG;
    }
    WalkEntry e;
    e.name = name;
    e.depth = depth;
    e.is_symlink = type == DT_LNK;
    e.is_dir = type == DT_DIR;
    if (!stamp_suffix.empty() && !e.is_dir && name.ends_with(stamp_suffix)) {
      struct stat st {};
      e.stamp = ::fstatat(fd, ent->d_name, &st, 0) == 0 ? stamp_of(st) : FileStamp{};
    }
    entries.push_back(std::move(e));
  }
  ::closedir(stream);
  std::sort(entries.begin(), entries.end(), [](const WalkEntry& a, const WalkEntry& b) { return a.name < b.name; });
  for (WalkEntry& e : entries) e.path = dir / e.name;
  return entries;
}

}  // namespace

bool on_pseudo_file_system(const fs::path& dir) {
  struct statfs info {};
  return ::statfs(dir.c_str(), &info) == 0 && is_pseudo_type(static_cast<std::uint64_t>(info.f_type));
}

FileStamp stamp_of(const struct stat& st) {
  return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
          static_cast<std::uint64_t>(st.st_size), ns_of(st.st_mtim), ns_of(st.st_ctim), true};
}

FileStamp stamp_file(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {};
  return stamp_of(st);
}

std::int64_t wall_clock_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

void walk_tree(const fs::path& start, std::size_t max_depth,
               const std::function<WalkAction(const WalkEntry&)>& visit, std::string_view stamp_suffix) {
  std::error_code ec;
  fs::file_status st = fs::status(start, ec);  // the start is followed even when a link
  if (ec) return;
  WalkEntry root;
  root.path = start;
  root.is_dir = fs::is_directory(st);
  root.is_symlink = fs::is_symlink(fs::symlink_status(start, ec));
  WalkAction action = visit(root);
  if (action != WalkAction::Continue || !root.is_dir || max_depth == 0) return;

  // Each frame holds a directory's remaining entries in reverse order, so that the next
  // entry is always at the back.
  std::vector<std::vector<WalkEntry>> stack;
  auto push_dir = [&](const fs::path& dir, std::size_t depth) {
    auto entries = list_directory(dir, depth, stamp_suffix);
    std::reverse(entries.begin(), entries.end());
    stack.push_back(std::move(entries));
  };
  push_dir(start, 1);
  while (!stack.empty()) {
    if (stack.back().empty()) {
      stack.pop_back();
      continue;
    }
    WalkEntry entry = std::move(stack.back().back());
    stack.back().pop_back();
    action = visit(entry);
    if (action == WalkAction::Stop) return;
    if (action == WalkAction::SkipDirectory || !entry.is_dir) continue;
    if (entry.depth < max_depth) push_dir(entry.path, entry.depth + 1);
  }
}

}  // namespace zymc::workspace
