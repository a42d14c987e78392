#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "db/query.hpp"
#include "db/statement.hpp"
#include "lsp/discovery.hpp"
#include "lsp/document_loading.hpp"
#include "lsp/fixture.hpp"
#include "lsp/session/file_changes.hpp"
#include "lsp/session/rescan.hpp"
#include "lsp/session/text_sync.hpp"
#include "lsp/sqlite_sync.hpp"

namespace zymc::lsp {
namespace {

// Which change of a URI path asks for a rescan.
TEST(FileChanges, StructuralChanges) {
  struct Case {
    std::string path;
    std::uint64_t type;
    bool structural;
  };
  const std::vector<Case> cases = {
      {"/w/a.zym.md", kFileCreated, true},
      {"/w/a.zym.md", kFileDeleted, true},
      {"/w/a.zym.md", kFileChanged, false},
      {"/w/docs/README.zym.md", kFileChanged, true},
      {"/w/myreadme.zym.md", kFileChanged, true},  // only the end of the path counts
      {"/w/A.ZYM.MD", kFileCreated, false},        // ".zym.md" is case-sensitive
      {"/w/.zymcignore", kFileChanged, true},
      {"/w/sub/.zymcignore", kFileDeleted, true},
      {"C:\\w\\.zymcignore", kFileChanged, true},
      {"/w/my.zymcignore", kFileChanged, false},
      {"/w/notes.md", kFileCreated, false},
      {"/w/a.zym.md", 4, false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_structural_change(c.path, c.type), c.structural) << c.path << " " << c.type;
  EXPECT_EQ(change_type_name(4), "FileChangeType(4)");
}

class FileChangesTest : public LspTest {
 protected:
  void SetUp() override {
    LspTest::SetUp();
    write("shop/readme.zym.md", "# Shop [[shop: __Workspace]]\n");
    write("shop/a.zym.md", "# A [[a: Item]]\n");
    write("shop/b.zym.md", "# B [[b: Item]]\n\n- see: [[#c]]\n");
    index_workspaces(*server_, std::vector<WorkspaceFolder>{{uri(), "scratch"}});
    sync_sqlite(*server_);
    client_->take();
  }

  void save(const std::string& target, const std::optional<std::string>& text) {
    Json params = document_params(target);
    if (text) params["text"] = *text;
    did_save(*server_, params);
  }

  void watched(const std::vector<std::pair<std::string, std::uint64_t>>& changes) {
    Json list = Json::array();
    for (const auto& [u, type] : changes) {
      Json change = Json::object();
      change["uri"] = u;
      change["type"] = type;
      list.push_back(std::move(change));
    }
    Json params = Json::object();
    params["changes"] = std::move(list);
    did_change_watched_files(*server_, params);
  }

  bool indexed(const std::string& id) const {
    return server_->workspace_index.value.by_root.at(uri("shop")).id_map.contains(id);
  }

  // The ids in the SQLite copy, in id order.
  std::vector<std::string> stored_ids() {
    std::lock_guard lock(server_->db.mutex);
    auto result = db::run_query(server_->db.value, "SELECT __id FROM objects ORDER BY __id");
    std::vector<std::string> ids;
    for (const auto& row : result.value().rows) ids.push_back(row[0].get<std::string>());
    return ids;
  }

  // The methods sent since the last look (log messages left out), with the URI of each
  // published diagnostics.
  std::vector<std::string> sent() {
    std::vector<std::string> out;
    for (const auto& s : client_->take()) {
      if (s.method == "window/logMessage") continue;
      out.push_back(s.method == "textDocument/publishDiagnostics" ? "diagnostics " + s.params["uri"].get<std::string>()
                                                                   : s.method);
    }
    return out;
  }

  void open(const std::string& target, const std::string& text) { did_open(*server_, document_params(target, &text)); }
};

// A save re-reads the one file into the index, re-diagnoses the other documents only when
// its ids changed, copies the index into SQLite and tells the client.
TEST_F(FileChangesTest, ASaveReachesTheIndexTheOtherDocumentsAndSqlite) {
  const std::string a = uri("shop/a.zym.md");
  const std::string b = uri("shop/b.zym.md");
  open(a, "# A [[a: Item]]\n");
  open(b, "# B [[b: Item]]\n\n- see: [[#c]]\n");
  EXPECT_EQ(client_->last_codes(b), std::vector<std::string>{"ZYMC001"});
  client_->take();

  save(a, "# A [[a: Item]]\n\n# C [[c: Item]]\n");
  EXPECT_TRUE(indexed("c"));
  EXPECT_TRUE(client_->last_codes(b).empty());
  EXPECT_EQ(sent(), (std::vector<std::string>{"diagnostics " + a, "diagnostics " + b, kWorkspaceUpdated}));
  EXPECT_EQ(stored_ids(), (std::vector<std::string>{"a", "b", "c", "shop"}));
  EXPECT_FALSE(server_->index_dirty);

  // Same ids, another value: only the saved file is diagnosed again.
  save(a, "# A [[a: Item]]\n\n- x: 1\n\n# C [[c: Item]]\n");
  EXPECT_EQ(sent(), (std::vector<std::string>{"diagnostics " + a, kWorkspaceUpdated}));

  // Ids that changed by edits before the save count too: the other documents were last
  // diagnosed against the ids of the previous save.
  Json change = Json::object();
  change["text"] = "# A [[a: Item]]\n";
  Json params = document_params(a);
  params["contentChanges"] = Json::array({change});
  did_change(*server_, params);
  EXPECT_EQ(client_->last_codes(b), std::vector<std::string>{});  // an edit re-diagnoses nothing else
  save(a, "# A [[a: Item]]\n");
  EXPECT_EQ(client_->last_codes(b), std::vector<std::string>{"ZYMC001"});
}

TEST_F(FileChangesTest, ASaveWhoseTextCannotBeHadStillSyncsAndNotifies) {
  save(uri("shop/gone.zym.md"), std::nullopt);
  EXPECT_EQ(sent(), std::vector<std::string>{kWorkspaceUpdated});
  // Without text the file is read from disk.
  write("shop/a.zym.md", "# A [[a: Item]]\n\n# C [[c: Item]]\n");
  save(uri("shop/a.zym.md"), std::nullopt);
  EXPECT_TRUE(indexed("c"));
}

// A saved readme (any case, any prefix before "readme.zym.md") reads the workspaces again;
// any other save reads its own file only.
TEST_F(FileChangesTest, SavingAReadmeRescans) {
  for (const std::string rel : {"shop/readme.zym.md", "shop/README.zym.md", "shop/myreadme.zym.md", "shop/a.zym.md"}) {
    SCOPED_TRACE(rel);
    write("shop/new.zym.md", "# New [[new: Item]]\n");
    save(uri(rel), std::nullopt);
    EXPECT_EQ(indexed("new"), rel != "shop/a.zym.md");
    EXPECT_EQ(sent().back(), kWorkspaceUpdated);
    std::filesystem::remove(path("shop/new.zym.md"));
    index_workspaces(*server_, std::vector<WorkspaceFolder>{{uri(), "scratch"}});
  }
}

// A changed file on disk is read again, but never over the text of a document the editor
// has open: that one keeps its unsaved edits, in the cache and in the index.
TEST_F(FileChangesTest, AChangeOnDiskNeverReplacesAnOpenBuffer) {
  const std::string a = uri("shop/a.zym.md");
  const std::string b = uri("shop/b.zym.md");
  open(a, "# A [[a: Item]]\n\n# Z [[z: Item]]\n");
  ASSERT_TRUE(get_document(*server_, b));  // cached from disk
  write("shop/a.zym.md", "# A [[a: Item]]\n\n# Y [[y: Item]]\n");
  write("shop/b.zym.md", "# B [[b: Item]]\n\n- see: [[#c]]\n\n# C [[c: Item]]\n");
  client_->take();

  watched({{a, kFileChanged}, {b, kFileChanged}, {uri("shop/notes.md"), kFileChanged}});
  EXPECT_EQ(server_->documents.find(a)->document->text, "# A [[a: Item]]\n\n# Z [[z: Item]]\n");
  EXPECT_TRUE(indexed("z"));
  EXPECT_FALSE(indexed("y"));
  EXPECT_TRUE(indexed("c"));
  EXPECT_EQ(server_->documents.find(b)->document->text, "# B [[b: Item]]\n\n- see: [[#c]]\n\n# C [[c: Item]]\n");
  EXPECT_TRUE(client_->last_codes(b).empty());
  EXPECT_EQ(stored_ids(), (std::vector<std::string>{"a", "b", "c", "shop", "z"}));
  EXPECT_EQ(sent().back(), kWorkspaceUpdated);

  // Changes that re-read nothing end without a sync or a notification.
  watched({{uri("shop/missing.zym.md"), kFileChanged}, {uri("shop/A.ZYM.MD"), kFileChanged},
           {uri("shop/a.zym.md"), 4}});
  EXPECT_TRUE(sent().empty());
}

// A structural change rescans: the cache keeps every entry (open ones with the editor's
// text, which the new index holds too), files read from disk are read again or dropped
// when gone, every entry is diagnosed again, and the client hears of it once.
TEST_F(FileChangesTest, ARescanRebuildsTheCacheInPlace) {
  const std::string a = uri("shop/a.zym.md");
  const std::string b = uri("shop/b.zym.md");
  open(a, "# A [[a: Item]]\n\n# Z [[z: Item]]\n");
  ASSERT_TRUE(get_document(*server_, b));
  write("shop/d.zym.md", "# C [[c: Item]]\n");
  client_->take();

  watched({{a, kFileChanged}, {uri("shop/d.zym.md"), kFileCreated}});
  EXPECT_TRUE(indexed("z"));
  EXPECT_TRUE(indexed("c"));
  EXPECT_EQ(server_->documents.find(a)->document->text, "# A [[a: Item]]\n\n# Z [[z: Item]]\n");
  EXPECT_TRUE(server_->documents.find(a)->open);
  EXPECT_TRUE(client_->last_codes(b).empty());
  EXPECT_EQ(stored_ids(), (std::vector<std::string>{"a", "b", "c", "shop", "z"}));
  EXPECT_EQ(sent(), (std::vector<std::string>{"diagnostics " + a, "diagnostics " + b, kWorkspaceUpdated}));

  // A new ignore rule hides d.zym.md again.
  write("shop/.zymcignore", "d.zym.md\n");
  watched({{uri("shop/.zymcignore"), kFileCreated}});
  EXPECT_FALSE(indexed("c"));
  EXPECT_EQ(client_->last_codes(b), std::vector<std::string>{"ZYMC001"});

  // A file read from disk that is gone leaves the cache, its diagnostics cleared.
  std::filesystem::remove(path("shop/b.zym.md"));
  client_->take();
  watched({{b, kFileDeleted}});
  EXPECT_FALSE(server_->documents.find(b));
  EXPECT_EQ(client_->last_diagnostics(b), Json::array());
  EXPECT_TRUE(server_->documents.find(a));
}

TEST_F(FileChangesTest, ARescanWithoutFoldersChangesNothing) {
  auto database = db::open_index_db();
  LspServer bare(client_, std::move(database).value());
  const std::string text = "# A [[a: Item]]\n";
  did_open(bare, document_params(uri("shop/a.zym.md"), &text));
  client_->take();
  rescan_workspaces(bare);
  EXPECT_TRUE(client_->take().empty());
  EXPECT_TRUE(bare.documents.find(uri("shop/a.zym.md")));
}

// The copy is rewritten while the index is dirty, and otherwise only once more than five
// seconds have passed since the last copy began; a clock set back counts as no time.
TEST_F(FileChangesTest, SyncThrottle) {
  struct Case {
    std::string name;
    bool dirty;
    std::uint64_t last;
    std::uint64_t now;
    bool synced;
  };
  const std::vector<Case> cases = {
      {"dirty", true, 10'000, 10'100, true},
      {"clean, 100 ms later", false, 10'000, 10'100, false},
      {"clean, exactly 5000 ms later", false, 10'000, 15'000, false},
      {"clean, 5001 ms later", false, 10'000, 15'001, true},
      {"clean, clock set back", false, 10'000, 9'000, false},
  };
  for (const Case& c : cases) {
    server_->index_dirty = c.dirty;
    server_->last_sync_ms = c.last;
    sync_sqlite(*server_, c.now);
    EXPECT_EQ(server_->last_sync_ms, c.synced ? c.now : c.last) << c.name;
    EXPECT_FALSE(server_->index_dirty) << c.name;
  }
}

// A failed copy leaves the previous copy whole and the index dirty, so the next call
// copies again however soon it comes.
TEST_F(FileChangesTest, AFailedSyncIsTriedAgain) {
  {
    std::lock_guard lock(server_->db.mutex);
    ASSERT_TRUE(db::exec_batch(server_->db.value.handle(),
                               "CREATE TEMP TRIGGER refuse BEFORE INSERT ON main.objects "
                               "BEGIN SELECT RAISE(ABORT, 'refused'); END;"));
  }
  save(uri("shop/a.zym.md"), "# A [[a: Item]]\n\n# C [[c: Item]]\n");
  EXPECT_TRUE(server_->index_dirty);
  EXPECT_EQ(stored_ids(), (std::vector<std::string>{"a", "b", "shop"}));
  {
    std::lock_guard lock(server_->db.mutex);
    ASSERT_TRUE(db::exec_batch(server_->db.value.handle(), "DROP TRIGGER temp.refuse;"));
  }
  const std::uint64_t last = server_->last_sync_ms;
  sync_sqlite(*server_, last + 1);
  EXPECT_FALSE(server_->index_dirty);
  EXPECT_EQ(stored_ids(), (std::vector<std::string>{"a", "b", "c", "shop"}));
}

}  // namespace
}  // namespace zymc::lsp
