// The directory walker: the kernel's pseudo file systems are never listed, so a walk from
// "/" stays among the user's files.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "workspace/paths.hpp"
#include "workspace/walk.hpp"
#include "support/temp_dir.hpp"

namespace zymc::workspace {
namespace {

namespace fs = std::filesystem;

TEST(Walk, PseudoFileSystemsAreNotListed) {
  struct Case {
    std::string dir;
    bool pseudo;
  };
  const std::vector<Case> cases = {{"/proc", true}, {"/proc/self", true}, {"/sys", true}, {"/dev/pts", true}};
  std::size_t mounted = 0;
  for (const Case& c : cases) {
    std::error_code ec;
    if (!fs::is_directory(c.dir, ec) || fs::is_empty(c.dir, ec)) continue;  // not mounted here
    ++mounted;
    EXPECT_EQ(on_pseudo_file_system(c.dir), c.pseudo) << c.dir;
    std::vector<std::string> below;
    walk_tree(c.dir, kNoDepthLimit, [&](const WalkEntry& e) {
      if (e.depth > 0) below.push_back(e.path.string());
      return WalkAction::Continue;
    });
    EXPECT_TRUE(below.empty()) << c.dir << " lists " << below.size() << " entries, the first " << below.front();
  }
  if (mounted == 0) GTEST_SKIP() << "no pseudo file system is mounted";

  // From "/", two levels down: nothing below /proc or /sys; the directories themselves are
  // still visited.
  bool saw_proc = false;
  walk_tree("/", 2, [&](const WalkEntry& e) {
    EXPECT_FALSE(path_starts_with(e.path, "/proc") && e.depth > 1) << e.path;
    EXPECT_FALSE(path_starts_with(e.path, "/sys") && e.depth > 1) << e.path;
    saw_proc = saw_proc || e.path == "/proc";
    return WalkAction::Continue;
  });
  EXPECT_TRUE(saw_proc);
}

class WalkFolder : public testing::TempDirTest {};

// Ordinary folders, the system's temporary folder among them, are walked as ever.
TEST_F(WalkFolder, OrdinaryFoldersAreListed) {
  write("a/b/c.zym.md", "x");
  EXPECT_FALSE(on_pseudo_file_system(dir()));
  std::vector<std::string> seen;
  walk_tree(dir(), kNoDepthLimit, [&](const WalkEntry& e) {
    if (e.depth > 0) seen.push_back(e.path.lexically_relative(dir()).string());
    return WalkAction::Continue;
  });
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "a/b", "a/b/c.zym.md"}));
}

}  // namespace
}  // namespace zymc::workspace
