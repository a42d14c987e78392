// Finding the workspaces of the client's folders when folders overlap: one workspace per
// real directory, however many folders and links lead to it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <shared_mutex>
#include <string>
#include <vector>

#include "lsp/discovery.hpp"
#include "lsp/fixture.hpp"

namespace zymc::lsp {
namespace {

namespace fs = std::filesystem;

// Each test indexes folders through the fixture's server, then reads back what the shared
// workspace index holds. The helpers return copies, so a test compares them after the lock is
// released.
class DiscoveryTest : public LspTest {
 protected:
  // The roots of the index, and the workspace ids listed more than once.
  std::vector<std::string> roots() {
    // Held until the function returns, because the loop walks the live map and a writer could
    // change it meanwhile.
    std::shared_lock lock(server_->workspace_index.mutex);
    std::vector<std::string> out;
    for (const auto& [root, ws] : server_->workspace_index.value.by_root) out.push_back(root);
    return out;
  }
  std::vector<std::string> doubled_ids() {
    std::shared_lock lock(server_->workspace_index.mutex);
    std::vector<std::string> out;
    for (const auto& [id, list] : server_->workspace_index.value.by_id) {
      // An id maps to a list of workspaces, so one directory indexed by two paths would show up
      // here as a list of two.
      if (list.size() > 1) out.push_back(id);
    }
    return out;
  }
};

TEST_F(DiscoveryTest, OneWorkspacePerRealDirectory) {
  write("W/readme.zym.md", "# W [[aw: __Workspace]]\n");
  write("W/b.zym.md", "## Bob [[bob: T]]\n");
  // Link targets are relative to the directory holding the link: "W" is its sibling, and "." makes
  // "here" the scratch folder itself, so "here/W" and "W" are one directory.
  fs::create_directory_symlink("W", path("Wlink"));
  fs::create_directory_symlink(".", path("here"));
  struct Case {
    std::string name;
    std::vector<std::string> folders;  // below the scratch folder
    std::string root;                  // the one root kept
  };
  // A path without links wins in either order. With links alone, the root keeps the link's
  // spelling; for "here" and "Wlink" it is "here/W", under the folder listed first.
  const std::vector<Case> cases = {
      {"a link to the folder, then the folder", {"Wlink", "W"}, "W"},
      {"the folder, then a link to it", {"W", "Wlink"}, "W"},
      {"only the link", {"Wlink"}, "Wlink"},
      {"a folder and the folder above it", {"W", ""}, "W"},
      {"a link to the folder above, then the folder", {"here", "W"}, "W"},
      {"two links", {"here", "Wlink"}, "here/W"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<WorkspaceFolder> folders;
    for (const std::string& f : c.folders) folders.push_back({uri(f), f});
    // The server is reused across cases, so indexing must replace the earlier roots: after "only
    // the link" leaves "Wlink", the next case expects "W" alone.
    index_workspaces(*server_, folders);
    EXPECT_EQ(roots(), (std::vector<std::string>{uri(c.root)}));
    EXPECT_EQ(doubled_ids(), std::vector<std::string>{});
    const auto messages = client_->log_messages();
    EXPECT_EQ(std::count_if(messages.begin(), messages.end(),
                            [](const std::string& m) { return m.starts_with("Duplicate workspace ID"); }),
              0);
    // Empties the client's messages, so that the next case counts only its own.
    client_->take();
  }
}

TEST(RealPath, APathIsRealWhenNoLinkLeadsToIt) {
  const testing::TempDir temp;
  fs::create_directories(temp.path("a"));
  fs::create_directory_symlink("a", temp.path("l"));
  EXPECT_TRUE(is_real_path(temp.path("a")));
  EXPECT_FALSE(is_real_path(temp.path("l")));
  // No link is involved here, yet the ".." alone makes the spelling differ from the real path.
  EXPECT_FALSE(is_real_path(temp.path() / "a" / ".." / "a"));
  EXPECT_FALSE(is_real_path(temp.path("missing")));
}

}  // namespace
}  // namespace zymc::lsp
