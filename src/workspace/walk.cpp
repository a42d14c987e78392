#include "workspace/walk.hpp"

#include <algorithm>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace zymc::workspace {

namespace fs = std::filesystem;

namespace {

// The entries of one directory, sorted by name so that every walk sees the same order.
std::vector<WalkEntry> list_directory(const fs::path& dir, std::size_t depth) {
  std::vector<WalkEntry> entries;
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return entries;
  for (fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    // The entry's type comes from the directory listing when the file system gives it,
    // which saves a stat call per entry; otherwise it is looked up (without following a
    // link, as the link test comes first).
    std::error_code sec;
    const bool is_symlink = it->is_symlink(sec);
    if (sec) continue;
    const bool is_dir = !is_symlink && it->is_directory(sec);
    if (sec) continue;
    WalkEntry e;
    e.path = dir / it->path().filename();
    e.depth = depth;
    e.is_symlink = is_symlink;
    e.is_dir = is_dir;
    entries.push_back(std::move(e));
  }
  std::sort(entries.begin(), entries.end(), [](const WalkEntry& a, const WalkEntry& b) {
    return a.path.filename().native() < b.path.filename().native();
  });
  return entries;
}

}  // namespace

void walk_tree(const fs::path& start, std::size_t max_depth,
               const std::function<WalkAction(const WalkEntry&)>& visit) {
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
    auto entries = list_directory(dir, depth);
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
