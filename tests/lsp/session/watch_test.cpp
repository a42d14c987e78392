#include <gtest/gtest.h>

#include <chrono>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "lsp/discovery.hpp"
#include "lsp/fixture.hpp"
#include "lsp/session/file_changes.hpp"
#include "lsp/session/file_watcher.hpp"
#include "lsp/session/lifecycle.hpp"
#include "lsp/session/rescan.hpp"
#include "lsp/session/watch_loop.hpp"

namespace zymc::lsp {
namespace {

namespace fs = std::filesystem;

// Waits until `done` holds, for at most ten seconds; true when it came to hold.
bool eventually(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

WatchEvent event(WatchEvent::Kind kind, std::vector<fs::path> paths) { return {kind, std::move(paths)}; }

// A batch keeps ZYM.md and ignore files, each (URI, change type) pair once.
TEST(WatchBatch, ReportsBecomeFileEvents) {
  using K = WatchEvent::Kind;
  struct Case {
    std::string name;
    std::vector<WatchEvent> events;
    std::vector<std::pair<std::string, std::uint64_t>> changes;
    bool lost = false;
  };
  const std::vector<Case> cases = {
      {"three writes of one file",
       {event(K::Changed, {"/w/a.zym.md"}), event(K::Changed, {"/w/a.zym.md"}), event(K::Changed, {"/w/a.zym.md"})},
       {{"file:///w/a.zym.md", kFileChanged}}},
      {"created, then written",
       {event(K::Created, {"/w/a.zym.md"}), event(K::Changed, {"/w/a.zym.md"})},
       {{"file:///w/a.zym.md", kFileCreated}, {"file:///w/a.zym.md", kFileChanged}}},
      {"a rename reports both names as created",
       {event(K::Renamed, {"/w/a.zym.md"}), event(K::Renamed, {"/w/b.zym.md"})},
       {{"file:///w/a.zym.md", kFileCreated}, {"file:///w/b.zym.md", kFileCreated}}},
      {"removed; a space escaped",
       {event(K::Removed, {"/w/my notes.zym.md"})},
       {{"file:///w/my%20notes.zym.md", kFileDeleted}}},
      {"ignore files at any depth", {event(K::Changed, {"/w/sub/.zymcignore"})}, {{"file:///w/sub/.zymcignore", kFileChanged}}},
      {"other names",
       {event(K::Changed, {"/w/notes.md", "/w/README.ZYM.MD", "/w/a.zym.md.bak", "/w/my.zymcignore", "/w/sub"})},
       {}},
      {"lost reports", {event(K::Changed, {"/w/a.zym.md"}), event(K::Lost, {})}, {{"file:///w/a.zym.md", kFileChanged}},
       true},
  };
  for (const Case& c : cases) {
    const WatchBatch batch = batch_changes(c.events);
    Json expected = Json::array();
    for (const auto& [uri, type] : c.changes) {
      Json change = Json::object();
      change["uri"] = uri;
      change["type"] = type;
      expected.push_back(std::move(change));
    }
    EXPECT_EQ(batch.changes, expected) << c.name;
    EXPECT_EQ(batch.lost, c.lost) << c.name;
  }
}

class FileWatcherTest : public testing::TempDirTest {
 protected:
  void SetUp() override { start({}); }

  void start(WatchOptions options) {
    watcher_.reset();
    auto created = FileWatcher::create(
        [this](WatchEvent e) {
          std::lock_guard lock(mutex_);
          if (e.paths.empty()) seen_.push_back(kind_name(e.kind));
          for (const fs::path& p : e.paths) {
            seen_.push_back(kind_name(e.kind) + " " + p.lexically_relative(dir()).string());
          }
        },
        std::move(options));
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<FileWatcher>>(created));
    watcher_ = std::move(std::get<std::unique_ptr<FileWatcher>>(created));
  }

  // Whether `report` has been seen by now.
  bool seen(const std::string& report) {
    std::lock_guard lock(mutex_);
    return std::find(seen_.begin(), seen_.end(), report) != seen_.end();
  }

  static std::string kind_name(WatchEvent::Kind kind) {
    switch (kind) {
      case WatchEvent::Kind::Created:
        return "created";
      case WatchEvent::Kind::Changed:
        return "changed";
      case WatchEvent::Kind::Renamed:
        return "renamed";
      case WatchEvent::Kind::Removed:
        return "removed";
      case WatchEvent::Kind::Lost:
        return "lost";
      case WatchEvent::Kind::OutOfWatches:
        return "out of watches";
    }
    return "";
  }

  // True once `report` has been seen, within the waiting time.
  bool saw(const std::string& report) {
    return eventually([&] {
      std::lock_guard lock(mutex_);
      return std::find(seen_.begin(), seen_.end(), report) != seen_.end();
    });
  }

  // Declared before the watcher, so that the watcher's thread is stopped before what its
  // handler writes to goes.
  std::mutex mutex_;
  std::vector<std::string> seen_;
  std::unique_ptr<FileWatcher> watcher_;
};

// Creation, writes, renames and removals anywhere below the watched folder, in folders
// that existed at the start and in folders made later, and files made in a new folder
// before its watch was in place.
TEST_F(FileWatcherTest, ReportsChangesAnywhereBelowTheFolder) {
  write("old/keep.txt", "x");
  ASSERT_EQ(watcher_->watch(dir()), std::nullopt);

  write("a.zym.md", "# A\n");
  EXPECT_TRUE(saw("created a.zym.md"));
  EXPECT_TRUE(saw("changed a.zym.md"));
  fs::rename(path("a.zym.md"), path("old/b.zym.md"));
  EXPECT_TRUE(saw("renamed a.zym.md"));
  EXPECT_TRUE(saw("renamed old/b.zym.md"));
  fs::remove(path("old/b.zym.md"));
  EXPECT_TRUE(saw("removed old/b.zym.md"));

  // A tree made in one go: what lands before its watches are in place is still reported.
  write("new/deep/c.zym.md", "# C\n");
  EXPECT_TRUE(saw("created new/deep/c.zym.md"));
  write("new/deep/c.zym.md", "# C changed\n");
  EXPECT_TRUE(saw("changed new/deep/c.zym.md"));

  EXPECT_NE(watcher_->watch(path("missing")), std::nullopt);
}

// A folder moved out of the tree takes its unreported contents with it: reported as lost.
TEST_F(FileWatcherTest, AFolderMovedAwayIsReportedAsLost) {
  const testing::TempDir elsewhere;
  write("sub/a.zym.md", "# A\n");
  ASSERT_EQ(watcher_->watch(dir()), std::nullopt);
  fs::rename(path("sub"), elsewhere.path("sub"));
  EXPECT_TRUE(saw("renamed sub"));
  EXPECT_TRUE(saw("lost"));
}

// Beyond the limit on watches, directories are checked on a timer (here: when asked):
// what changed in them since the last check is reported like the watch's own reports, for
// the files the watcher follows; once a watch is free again, they are watched.
TEST_F(FileWatcherTest, DirectoriesBeyondTheWatchLimitAreChecked) {
  write("a/x.zym.md", "# X\n");
  write("b/y.zym.md", "# Y\n");
  write("c/z.zym.md", "# Z\n");
  WatchOptions options;
  options.max_watches = 2;  // the folder and a/
  options.check_interval = std::chrono::hours(1);
  options.checked_file = [](const fs::path& p) { return p.string().ends_with(".zym.md"); };
  start(std::move(options));
  ASSERT_EQ(watcher_->watch(dir()), std::nullopt);
  EXPECT_TRUE(saw("out of watches b"));
  EXPECT_TRUE(saw("out of watches c"));
  EXPECT_EQ(watcher_->unwatched_count(), 2u);

  write("b/y.zym.md", "# Y changed\n");
  write("b/notes.txt", "not followed");
  write("c/deeper/new.zym.md", "# New\n");
  fs::remove(path("c/z.zym.md"));
  watcher_->check_unwatched();
  EXPECT_TRUE(saw("changed b/y.zym.md"));
  EXPECT_TRUE(saw("created c/deeper/new.zym.md"));
  EXPECT_TRUE(saw("removed c/z.zym.md"));
  EXPECT_FALSE(seen("created b/notes.txt"));
  EXPECT_FALSE(seen("changed b/notes.txt"));

  // a/ goes, and its watch with it: the next check finds a watch for b/.
  fs::remove_all(path("a"));
  EXPECT_TRUE(eventually([&] {
    watcher_->check_unwatched();
    return watcher_->unwatched_count() == 1;
  }));
  write("b/later.zym.md", "# Later\n");
  EXPECT_TRUE(saw("created b/later.zym.md"));
}

class WatchLoopTest : public LspTest {
 protected:
  bool indexed(const std::string& id) {
    std::shared_lock lock(server_->workspace_index.mutex);
    auto it = server_->workspace_index.value.by_root.find(uri("shop"));
    return it != server_->workspace_index.value.by_root.end() && it->second.id_map.contains(id);
  }
  std::string file_of(const std::string& id) {
    std::shared_lock lock(server_->workspace_index.mutex);
    auto it = server_->workspace_index.value.by_root.find(uri("shop"));
    if (it == server_->workspace_index.value.by_root.end() || !it->second.id_map.contains(id)) return "";
    return it->second.id_map.at(id).front()["__file"].get<std::string>();
  }
  bool notified() {
    for (const auto& s : client_->take()) {
      if (s.method == kWorkspaceUpdated) return true;
    }
    return false;
  }
};

// The server's own watch carries changes on disk into the index, the SQLite copy and
// the client, as the client's reports do; a new ignore rule reads the workspace again.
TEST_F(WatchLoopTest, ChangesOnDiskReachTheServer) {
  write("shop/readme.zym.md", "# Shop [[shop: __Workspace]]\n");
  write("shop/a.zym.md", "# A [[a: Item]]\n");
  index_workspaces(*server_, std::vector<WorkspaceFolder>{{uri(), "scratch"}});
  initialized(*server_, Json::object());
  {
    std::lock_guard lock(server_->file_watcher.mutex);
    ASSERT_TRUE(server_->file_watcher.value);
  }
  client_->take();

  write("shop/sub/c.zym.md", "# C [[c: Item]]\n");
  EXPECT_TRUE(eventually([&] { return indexed("c"); }));
  write("shop/a.zym.md", "# A [[a: Item]]\n\n# D [[d: Item]]\n");
  EXPECT_TRUE(eventually([&] { return indexed("d"); }));
  EXPECT_TRUE(eventually([&] { return notified(); }));
  write("shop/.zymcignore", "sub/\n");
  EXPECT_TRUE(eventually([&] { return !indexed("c"); }));
  fs::rename(path("shop/a.zym.md"), path("shop/e.zym.md"));
  EXPECT_TRUE(eventually([&] { return file_of("a") == "shop/e.zym.md"; }));
}

// When the watches run out, the user is told once, and changes in the folders left
// unwatched still reach the index.
TEST_F(WatchLoopTest, ChangesInFoldersBeyondTheWatchLimitReachTheServer) {
  write("shop/readme.zym.md", "# Shop [[shop: __Workspace]]\n");
  for (int i = 0; i < 4; ++i) {
    write("shop/d" + std::to_string(i) + "/f.zym.md", "# O [[o" + std::to_string(i) + ": Item]]\n");
  }
  index_workspaces(*server_, std::vector<WorkspaceFolder>{{uri(), "scratch"}});
  client_->take();
  WatchOptions options;
  options.max_watches = 2;  // the folder and shop/
  options.check_interval = std::chrono::hours(1);
  start_file_watcher(*server_, std::move(options));
  std::shared_ptr<FileWatching> watching;
  {
    std::lock_guard lock(server_->file_watcher.mutex);
    watching = server_->file_watcher.value;
  }
  ASSERT_TRUE(watching);

  std::vector<std::string> shown;
  EXPECT_TRUE(eventually([&] {
    for (const auto& s : client_->take()) {
      if (s.method == "window/showMessage") shown.push_back(s.params["message"].get<std::string>());
    }
    return !shown.empty();
  }));
  EXPECT_EQ(shown, std::vector<std::string>{out_of_watches_message(4)});

  write("shop/d3/f.zym.md", "# O [[o3x: Item]]\n");
  write("shop/d2/new.zym.md", "# N [[n2: Item]]\n");
  watching->watcher->check_unwatched();
  EXPECT_TRUE(eventually([&] { return indexed("o3x") && indexed("n2") && !indexed("o3"); }));
  // Told once only.
  for (const auto& s : client_->take()) EXPECT_NE(s.method, "window/showMessage");
}

// Folders that cannot be watched leave no watch behind; the registration and the ready
// message are sent all the same.
TEST_F(WatchLoopTest, NoFolderToWatch) {
  struct Case {
    std::string name;
    std::optional<std::vector<WorkspaceFolder>> folders;
  };
  const std::vector<Case> cases = {
      {"no folder list", std::nullopt},
      {"an empty list", std::vector<WorkspaceFolder>{}},
      {"a missing folder and an untitled one",
       std::vector<WorkspaceFolder>{{uri("missing"), "m"}, {"untitled:Untitled-1", "u"}}},
  };
  for (const Case& c : cases) {
    index_workspaces(*server_, c.folders);
    client_->take();
    initialized(*server_, Json::object());
    {
      std::lock_guard lock(server_->file_watcher.mutex);
      EXPECT_FALSE(server_->file_watcher.value) << c.name;
    }
    const auto sent = client_->take();
    ASSERT_EQ(sent.size(), 2u) << c.name;
    EXPECT_EQ(sent[0].method, "client/registerCapability") << c.name;
    EXPECT_EQ(sent[1].params["message"], "ZYMC LSP initialized with 0 workspace(s)") << c.name;
  }
}

}  // namespace
}  // namespace zymc::lsp
