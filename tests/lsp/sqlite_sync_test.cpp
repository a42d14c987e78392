#include <gtest/gtest.h>

#include <sqlite3.h>

#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "db/query.hpp"
#include "db/sync.hpp"
#include "lsp/discovery.hpp"
#include "lsp/fixture.hpp"
#include "lsp/session/file_changes.hpp"
#include "lsp/session/rescan.hpp"
#include "lsp/session/text_sync.hpp"
#include "lsp/sqlite_sync.hpp"

namespace zymc::lsp {
namespace {

// Every row of both tables as a query without ORDER BY reads them, rowid first.
Json stored_rows(db::IndexDb& db) {
  Json out = Json::array();
  for (const char* sql : {"SELECT rowid, * FROM objects", "SELECT rowid, * FROM edges"}) {
    auto result = db::run_query(db, sql);
    EXPECT_TRUE(result.ok()) << sql;
    Json rows = Json::array();
    if (result) {
      for (auto& row : result.value().rows) rows.push_back(Json(row));
    }
    out.push_back(std::move(rows));
  }
  return out;
}

// Two workspaces in one folder, one with a namespace and a larger file that the changes
// below leave alone.
class SqliteSyncTest : public LspTest {
 public:
  void SetUp() override {
    LspTest::SetUp();
    start("first");
  }

  // A new server over the workspaces written below `folder`, copied once.
  void start(const std::string& folder) {
    base_ = folder + "/";
    client_ = std::make_shared<RecordingClient>();
    auto database = db::open_index_db();
    ASSERT_TRUE(database.ok());
    server_ = std::make_shared<LspServer>(client_, std::move(database).value());
    put("shop/readme.zym.md", "# Shop [[shop: __Workspace]]\n");
    put("shop/a.zym.md", "# A [[a: Item]]\n\n- n: 1\n- see: [[#b]]\n\n# A2 [[a2: Item]]\n\n- see: [[#c]]\n");
    put("shop/b.zym.md", "# B [[b: Item]]\n\n- see: [[#c]]\n- far: [[#other:o]]\n");
    put("shop/sub/readme.zym.md", "# Sub [[sub: __Namespace]]\n");
    put("shop/sub/c.zym.md", "# C [[c: Item]]\n\n- up: [[#a]]\n\nSome prose with [[#b]].\n");
    std::string kept;
    for (int k = 0; k < 30; ++k) {
      kept += "# K" + std::to_string(k) + " [[k" + std::to_string(k) + ": Item]]\n\n- to: [[#k0]]\n\n";
    }
    put("shop/k.zym.md", kept);
    put("other/readme.zym.md", "# Other [[other: __Workspace]]\n");
    put("other/o.zym.md", "# O [[o: Item]]\n\n- see: [[#shop:sub:c]]\n");
    index_workspaces(*server_, std::vector<WorkspaceFolder>{{uri(folder), "scratch"}});
    copy();
  }

  // Paths below the folder of the server.
  std::filesystem::path at(const std::string& rel) const { return LspTest::path(base_ + rel); }
  void put(const std::string& rel, const std::string& text) const { LspTest::write(base_ + rel, text); }

  void copy() { sync_sqlite(*server_, SyncWait::ForDatabase); }

  // The editor's text of a file, opened first when it is not open.
  void edit(const std::string& rel, const std::string& text) {
    const std::string u = uri(base_ + rel);
    if (!server_->documents.editor_text(u)) {
      did_open(*server_, document_params(u, &text));
      return;
    }
    Json change = Json::object();
    change["text"] = text;
    Json params = document_params(u);
    params["contentChanges"] = Json::array({change});
    did_change(*server_, params);
  }

  void close(const std::string& rel) { did_close(*server_, document_params(uri(base_ + rel))); }

  void watched(const std::string& rel, std::uint64_t type) {
    Json change = Json::object();
    change["uri"] = uri(base_ + rel);
    change["type"] = type;
    Json params = Json::object();
    params["changes"] = Json::array({change});
    did_change_watched_files(*server_, params);
  }

  // What a copy of the index as it stands gives in a new database.
  Json fresh_rows() {
    auto fresh = db::open_index_db();
    EXPECT_TRUE(fresh.ok());
    std::vector<Json> objects;
    {
      std::shared_lock lock(server_->workspace_index.mutex);
      objects = index_objects(server_->workspace_index.value);
    }
    auto st = db::sync_objects(fresh.value(), objects);
    EXPECT_TRUE(st.ok()) << st.error().message;
    return stored_rows(fresh.value());
  }

  Json copied_rows() {
    std::lock_guard lock(server_->db.mutex);
    return stored_rows(server_->db.value);
  }

  std::string base_;
};

// After any sequence of changes, copied with or without copies in between, the database
// holds what a copy of the whole index made afresh holds: the same rows and edges, with the
// same rowids, so every query reads the same rows in the same order.
TEST_F(SqliteSyncTest, CopiesInPlaceGiveWhatAFreshCopyGives) {
  struct Step {
    std::function<void(SqliteSyncTest&)> act;
    bool copy_after;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  const std::string a_text = "# A [[a: Item]]\n\n- n: 1\n- see: [[#b]]\n\n# A2 [[a2: Item]]\n\n- see: [[#c]]\n";
  const std::vector<Case> cases = {
      {"a value edited", {{[](auto& t) { t.edit("shop/a.zym.md", "# A [[a: Item]]\n\n- n: 2\n- see: [[#b]]\n"); }, true}}},
      {"edits between copies, and an edit back",
       {{[](auto& t) { t.edit("shop/a.zym.md", "# A [[a: Item]]\n\n- n: 2\n"); }, false},
        {[](auto& t) { t.edit("shop/a.zym.md", "# A [[a: Item]]\n\n- n: 3\n- see: [[#nowhere]]\n"); }, false},
        {[](auto& t) { t.edit("shop/b.zym.md", "# B [[b: Item]]\n\n- see: [[#a]]\n"); }, true},
        {[a_text](auto& t) { t.edit("shop/a.zym.md", a_text); }, true}}},
      {"an object added, then removed",
       {{[](auto& t) { t.edit("shop/b.zym.md", "# B [[b: Item]]\n\n- see: [[#c]]\n\n# D [[d: Item]]\n\n- to: [[#b]]\n"); },
         true},
        {[](auto& t) { t.edit("shop/b.zym.md", "# B [[b: Item]]\n\n- see: [[#d]]\n"); }, true}}},
      {"a file created in the editor and on disk",
       {{[](auto& t) { t.edit("shop/new.zym.md", "# N [[n: Item]]\n\n- see: [[#a]]\n"); }, true},
        {[](auto& t) {
           t.put("shop/disk.zym.md", "# M [[m: Item]]\n\n- see: [[#n]]\n");
           t.watched("shop/disk.zym.md", kFileCreated);
         },
         false},
        {[](auto& t) { t.edit("shop/new.zym.md", "# N [[n: Item]]\n\n- see: [[#m]]\n"); }, true}}},
      {"a file deleted",
       {{[](auto& t) { t.edit("shop/b.zym.md", "# B [[b: Item]]\n"); }, true},
        {[](auto& t) {
           std::filesystem::remove(t.at("shop/b.zym.md"));
           t.close("shop/b.zym.md");
         },
         true}}},
      {"a file renamed",
       {{[](auto& t) { t.edit("shop/sub/c.zym.md", "# C [[c: Item]]\n\n- up: [[#a]]\n"); }, false},
        {[](auto& t) {
           std::filesystem::rename(t.at("shop/sub/c.zym.md"), t.at("shop/sub/renamed.zym.md"));
           t.close("shop/sub/c.zym.md");
           t.edit("shop/sub/renamed.zym.md", "# C [[c: Item]]\n\n- up: [[#a]]\n\nSome prose with [[#b]].\n");
         },
         true}}},
      {"an id moved between files",
       {{[](auto& t) { t.edit("shop/a.zym.md", "# A2 [[a2: Item]]\n\n- see: [[#c]]\n"); }, false},
        {[](auto& t) { t.edit("shop/b.zym.md", "# B [[b: Item]]\n\n# A [[a: Item]]\n\n- n: 9\n"); }, true}}},
      {"a duplicate id in two files appears and goes",
       {{[](auto& t) { t.edit("shop/b.zym.md", "# B [[b: Item]]\n\n# A [[a: Other]]\n\n- to: [[#c]]\n"); }, true},
        {[](auto& t) { t.edit("shop/b.zym.md", "# B [[b: Item]]\n\n- see: [[#a]]\n"); }, true}}},
      {"a namespace readme changed",
       {{[](auto& t) { t.edit("shop/sub/readme.zym.md", "# Sub [[lower: __Namespace]]\n"); }, true},
        {[](auto& t) { t.edit("shop/sub/readme.zym.md", "# Sub [[sub: __Namespace]]\n"); }, true}}},
      {"a duplicate workspace id appears and goes away",
       {{[](auto& t) {
           t.put("other/readme.zym.md", "# Other [[shop: __Workspace]]\n");
           t.watched("other/readme.zym.md", kFileChanged);
         },
         false},
        {[](auto& t) { t.edit("other/o.zym.md", "# O [[o: Item]]\n\n- n: 1\n"); }, false},
        {[](auto& t) { t.edit("shop/a.zym.md", "# A [[a: Item]]\n\n- see: [[#o]]\n"); }, true},
        {[](auto& t) {
           t.put("other/readme.zym.md", "# Other [[other: __Workspace]]\n");
           t.watched("other/readme.zym.md", kFileChanged);
         },
         false},
        {[](auto& t) { t.edit("other/o.zym.md", "# O [[o: Item]]\n\n- n: 2\n"); }, true}}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    start("case" + std::to_string(++n));
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      c.steps[i].act(*this);
      if (!c.steps[i].copy_after) continue;
      copy();
      EXPECT_EQ(copied_rows(), fresh_rows()) << "after step " << i;
    }
  }
}

// A change of one file writes that file's rows and the edges that may resolve otherwise;
// the rows of the files it leaves alone are not written again. A new index is copied whole.
TEST_F(SqliteSyncTest, AChangeWritesOnlyWhatItTouches) {
  const auto writes = [&] {
    std::lock_guard lock(server_->db.mutex);
    return sqlite3_total_changes64(server_->db.value.handle());
  };
  sqlite3_int64 before = writes();
  edit("shop/a.zym.md", "# A [[a: Item]]\n\n- n: 2\n- see: [[#b]]\n\n# A2 [[a2: Item]]\n\n- see: [[#c]]\n");
  copy();
  EXPECT_LT(writes() - before, 30);  // k.zym.md alone holds 30 objects, each with an edge
  EXPECT_EQ(copied_rows(), fresh_rows());

  before = writes();
  copy();  // nothing changed: nothing is written
  EXPECT_EQ(writes(), before);

  before = writes();
  rescan_workspaces(*server_);
  copy();
  EXPECT_GT(writes() - before, 60);
  EXPECT_EQ(copied_rows(), fresh_rows());
}

// An edit that comes while a whole copy is written is put in the index and diagnosed at
// once: the copy holds the index only while it takes what it writes, which it then writes
// as it was; the next copy takes the edit. (The copy waits, once it has taken its objects,
// until the edit's diagnostics are out: a copy that held the index meanwhile would never
// let the edit in.)
TEST_F(SqliteSyncTest, AnEditIsDiagnosedWhileACopyIsWritten) {
  const std::string a = uri(base_ + "shop/a.zym.md");
  // A new index: the next copy writes every row.
  index_workspaces(*server_, std::vector<WorkspaceFolder>{{uri(base_.substr(0, base_.size() - 1)), "scratch"}});

  std::promise<void> taken;
  std::promise<void> diagnosed;
  std::thread copier([&] {
    sync_sqlite(*server_, wall_clock_ms(), SyncWait::ForDatabase, [&] {
      taken.set_value();
      diagnosed.get_future().wait();
    });
  });
  taken.get_future().wait();
  edit("shop/a.zym.md", "# A [[a: Item]]\n\n- n: 2\n- see: [[#nowhere]]\n");
  const std::vector<std::string> codes = client_->last_codes(a);
  diagnosed.set_value();
  copier.join();
  EXPECT_EQ(codes, std::vector<std::string>{"ZYMC001"});

  const auto data_of_a = [&] {
    std::lock_guard lock(server_->db.mutex);
    auto result = db::run_query(server_->db.value, "SELECT data FROM objects WHERE __id = 'a'");
    EXPECT_TRUE(result.ok());
    return result ? Json(result.value().rows) : Json();
  };
  EXPECT_EQ(data_of_a(), Json::parse(R"([["{\"n\":1,\"see\":\"[[#b]]\"}"]])"));
  copy();
  EXPECT_EQ(data_of_a(), Json::parse(R"([["{\"n\":2,\"see\":\"[[#nowhere]]\"}"]])"));
  EXPECT_EQ(copied_rows(), fresh_rows());
}

// A copy that cannot be written keeps the changes it took: the next copy writes them.
TEST_F(SqliteSyncTest, ChangesOfACopyNotWrittenAreKept) {
  edit("shop/a.zym.md", "# A [[a: Item]]\n\n- n: 2\n");
  {
    // A query holds the database: the copy from a save does not wait for it.
    std::lock_guard busy(server_->db.mutex);
    sync_sqlite(*server_, SyncWait::IfBusySkip);
  }
  EXPECT_TRUE(server_->index_dirty);
  edit("shop/b.zym.md", "# B [[b: Item]]\n\n- n: 3\n");
  copy();
  EXPECT_EQ(copied_rows(), fresh_rows());
}

}  // namespace
}  // namespace zymc::lsp
