#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "ops/dump.hpp"
#include "ops/index_context.hpp"
#include "ops/query.hpp"
#include "ops/search.hpp"
#include "ops/validate.hpp"
#include "ops/workspace_cache.hpp"
#include "ops_test_support.hpp"

namespace zymc {
namespace {

using ops::ServeSettings;
using ops::WorkspaceCache;
using namespace ops_testing;

// Everything a request can see of a context: the objects and files, both tables as stored
// (no ORDER BY, so the storage order counts too, and the rowids), the validation report and
// searches.
Json answers(IndexContext& ctx) {
  Json all = Json::array();
  all.push_back(envelope(ops::dump_index(ctx, std::nullopt, std::nullopt, 10000, std::nullopt)));
  all.push_back(envelope(ops::query_sql(ctx, "SELECT rowid, * FROM objects", 10000, std::nullopt)));
  all.push_back(envelope(ops::query_sql(ctx, "SELECT rowid, * FROM edges", 10000, std::nullopt)));
  all.push_back(envelope(ops::query_sql(ctx, "SELECT __id FROM objects WHERE __kind = 'Thing'", 10000, std::nullopt)));
  all.push_back(envelope(ops::validate_workspace(ctx, std::nullopt)));
  all.push_back(envelope(ops::search_objects(ctx, "a", std::nullopt, 10000, std::nullopt)));
  all.push_back(envelope(ops::search_objects(ctx, "B", std::string("People"), 10000, std::nullopt)));
  return all;
}

Json answers_of(const std::string& path, const ServeSettings& settings) {
  ::testing::internal::CaptureStderr();
  auto outcome = ops::load_index_context(path, settings);
  Json got = std::holds_alternative<ops::Error>(outcome) ? mcp::error_envelope(std::get<ops::Error>(outcome))
                                                         : answers(std::get<IndexContext>(outcome));
  ::testing::internal::GetCapturedStderr();
  return got;
}

void set_times(const fs::path& p, const timespec& t) {
  const timespec times[2] = {t, t};
  ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
}

// shop/: a workspace with references across files, a broken one and a namespace.
void write_shop(const testing::TempDir& dir) {
  write_workspace(dir, "shop", "shop");
  dir.write("shop/a.zym.md", "# A [[a: Thing]]\n- next: [[#b]]\n\n## A1 [[a1: Thing]]\n- up: [[#a]]\n");
  dir.write("shop/b.zym.md", "# B [[b: Thing]]\n- back: [[#a]]\n- gone: [[#missing]]\n");
  dir.write("shop/people/readme.zym.md", "# People [[people: __Namespace]]\n");
  dir.write("shop/people/bob.zym.md", "# Bob [[bob: Person]]\n- likes: [[#a]]\n");
}

class WorkspaceCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    write_shop(dir);
    cached.workspace_cache = &cache;
  }

  std::string root() const { return (dir.path() / "shop").string(); }

  testing::TempDir dir;
  WorkspaceCache cache{4};
  ServeSettings cached;
  ServeSettings fresh;
};

// After each change on disk, a server that keeps the workspace answers exactly what a
// fresh server answers, having re-read only the changed files, or reloaded the workspace
// when a readme or an ignore file changed.
TEST_F(WorkspaceCacheTest, AnswersAfterAChangeEqualAFreshLoad) {
  enum class Way { Kept, Update, Reload };
  struct Case {
    std::string name;
    std::function<void(testing::TempDir&)> change;
    Way way;
    bool stamps_may_not_show = false;  // a change within the stamps' granularity
  };
  const std::vector<Case> cases = {
      {"nothing changed", [](auto&) {}, Way::Kept},
      {"edit", [](auto& d) { d.write("shop/a.zym.md", "# A [[a: Thing]]\n- next: [[#bob]]\n"); }, Way::Update},
      {"same size edit at once",
       [](auto& d) { d.write("shop/b.zym.md", "# B [[b: Thing]]\n- back: [[#b]]\n- gone: [[#missing]]\n"); },
       Way::Update, true},
      {"create", [](auto& d) { d.write("shop/c.zym.md", "# C [[c: Thing]]\n- to: [[#b]]\n"); }, Way::Update},
      {"create in a namespace", [](auto& d) { d.write("shop/people/eve.zym.md", "# Eve [[eve: Person]]\n"); },
       Way::Update},
      {"delete", [](auto& d) { fs::remove(d.path() / "shop/b.zym.md"); }, Way::Update},
      {"rename",
       [](auto& d) { fs::rename(d.path() / "shop/b.zym.md", d.path() / "shop/people/b.zym.md"); }, Way::Update},
      {"touched, unchanged",
       [](auto& d) {
         struct stat st {};
         ASSERT_EQ(::stat((d.path() / "shop/a.zym.md").c_str(), &st), 0);
         timespec later = st.st_mtim;
         later.tv_sec += 10;
         set_times(d.path() / "shop/a.zym.md", later);
       },
       Way::Update},
      {"id moved between files",
       [](auto& d) {
         d.write("shop/a.zym.md", "# A [[a: Thing]]\n- next: [[#b]]\n");
         d.write("shop/b.zym.md", "# B [[b: Thing]]\n- back: [[#a]]\n\n## A1 [[a1: Thing]]\n- up: [[#a]]\n");
       },
       Way::Update},
      {"duplicate id appears", [](auto& d) { d.write("shop/people/dup.zym.md", "# Other A [[a: Thing]]\n"); },
       Way::Update},
      {"not UTF-8", [](auto& d) { d.write("shop/b.zym.md", "# B [[b]]\n\xff\xfe\n"); }, Way::Update},
      {"ignore rule added", [](auto& d) { d.write("shop/.zymcignore", "people/\n"); }, Way::Reload},
      {"readme id changed", [](auto& d) { d.write("shop/readme.zym.md", "# Shop [[store: __Workspace]]\n"); },
       Way::Reload},
      {"namespace readme changed",
       [](auto& d) { d.write("shop/people/readme.zym.md", "# Staff [[staff: __Namespace]]\n"); }, Way::Reload},
      {"namespace appears", [](auto& d) { d.write("shop/more/readme.zym.md", "# More [[more: __Namespace]]\n"); },
       Way::Reload},
      {"nested workspace appears",
       [](auto& d) { d.write("shop/people/readme.zym.md", "# People [[people: __Workspace]]\n"); }, Way::Reload},
  };
  // Files this young are compared by their texts too; with no slack, by their stamps alone.
  for (const std::int64_t slack : {workspace::kStampSlackNs, std::int64_t{0}})
  for (const Case& c : cases) {
    if (slack == 0 && c.stamps_may_not_show) continue;
    SCOPED_TRACE(slack);
    testing::TempDir d;
    write_shop(d);
    const std::string shop = (d.path() / "shop").string();
    WorkspaceCache kept(4, slack);
    ServeSettings with_cache;
    with_cache.workspace_cache = &kept;
    ASSERT_EQ(answers_of(shop, with_cache), answers_of(shop, fresh)) << c.name;  // loaded and kept
    const WorkspaceCache::Counts before = kept.counts();
    c.change(d);
    const Json want = answers_of(shop, fresh);
    EXPECT_EQ(answers_of(shop, with_cache), want) << c.name;
    const WorkspaceCache::Counts after = kept.counts();
    EXPECT_EQ(answers_of(shop, with_cache), want) << c.name << " (asked again)";
    const Way way = after.whole_loads > before.whole_loads     ? Way::Reload
                    : after.file_updates > before.file_updates ? Way::Update
                                                               : Way::Kept;
    EXPECT_EQ(way, c.way) << c.name;
  }
}

// Calls that ask for no SQL leave the kept index behind; it takes all their changes when
// SQL is next asked for, and answers as a fresh load.
TEST_F(WorkspaceCacheTest, AnIndexTakesTheChangesOfEarlierCallsWhenAskedFor) {
  ASSERT_EQ(answers_of(root(), cached), answers_of(root(), fresh));
  auto search_only = [&] {
    ::testing::internal::CaptureStderr();
    auto outcome = ops::load_index_context(root(), cached);
    ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(std::holds_alternative<IndexContext>(outcome));
    (void)ops::search_objects(std::get<IndexContext>(outcome), "a", std::nullopt, 10000, std::nullopt);
  };
  dir.write("shop/a.zym.md", "# A [[a: Thing]]\n- next: [[#bob]]\n\n## A2 [[a2: Thing]]\n");
  search_only();
  dir.write("shop/people/bob.zym.md", "# Bob [[bob: Person]]\n- likes: [[#a2]]\n");
  dir.write("shop/a.zym.md", "# A [[a: Thing]]\n- next: [[#b]]\n");
  search_only();
  dir.write("shop/c.zym.md", "# C [[c: Thing]]\n- to: [[#a]]\n");
  EXPECT_EQ(answers_of(root(), cached), answers_of(root(), fresh));
  EXPECT_EQ(cache.counts().whole_loads, 1u);
  EXPECT_EQ(cache.counts().file_updates, 3u);
}

// A folder holding two workspaces and a --with composition are kept too, and loaded again
// whole after a change.
TEST_F(WorkspaceCacheTest, CompositionsAreKeptAndReloadedWhole) {
  write_workspace(dir, "other", "other");
  dir.write("other/o.zym.md", "# O [[o: Thing]]\n- see: [[#shop:a]]\n");
  const std::string both = dir.path().string();
  ServeSettings with_cached = cached;
  with_cached.served_with_paths = std::vector<std::string>{root(), (dir.path() / "other").string()};
  ServeSettings with_fresh = fresh;
  with_fresh.served_with_paths = with_cached.served_with_paths;
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(answers_of(both, cached), answers_of(both, fresh)) << round;
    EXPECT_EQ(answers_of(root(), with_cached), answers_of(root(), with_fresh)) << round;
    dir.write("other/o.zym.md", "# O [[o: Thing]]\n- see: [[#shop:b]]\n\n# P [[p: Thing]]\n");
  }
  EXPECT_EQ(answers_of(both, cached), answers_of(both, fresh));
  EXPECT_EQ(answers_of(root(), with_cached), answers_of(root(), with_fresh));
}

// Calls side by side while a file changes: each sees the old or the new workspace whole,
// the update is made once, and afterwards all agree with a fresh load.
TEST_F(WorkspaceCacheTest, ParallelCallsShareOneUpdate) {
  answers_of(root(), cached);
  const Json before = answers_of(root(), fresh);
  dir.write("shop/a.zym.md", "# A [[a: Thing]]\n- next: [[#bob]]\n");
  const Json after = answers_of(root(), fresh);
  const WorkspaceCache::Counts start = cache.counts();
  std::vector<std::thread> threads;
  std::atomic<int> mismatches{0};
  ::testing::internal::CaptureStderr();
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 5; ++i) {
        auto outcome = ops::load_index_context(root(), cached);
        const Json got = answers(std::get<IndexContext>(outcome));
        if (got != after) ++mismatches;
      }
    });
  }
  for (auto& t : threads) t.join();
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(mismatches.load(), 0);
  EXPECT_NE(before, after);
  const WorkspaceCache::Counts end = cache.counts();
  EXPECT_EQ(end.file_updates - start.file_updates, 1u);
  EXPECT_EQ(end.whole_loads, start.whole_loads);
}

// Asking many workspaces in turn keeps at most the cache's number of them; a context still
// in use outlives the dropping of its workspace.
TEST_F(WorkspaceCacheTest, KeepsAtMostItsNumberOfWorkspaces) {
  WorkspaceCache small(2);
  ServeSettings settings;
  settings.workspace_cache = &small;
  for (int i = 0; i < 6; ++i) {
    write_workspace(dir, "w" + std::to_string(i), "w" + std::to_string(i));
    dir.write("w" + std::to_string(i) + "/x.zym.md", "# X [[x" + std::to_string(i) + ": Thing]]\n");
  }
  ::testing::internal::CaptureStderr();
  auto first = ops::load_index_context((dir.path() / "w0").string(), settings);
  for (int round = 0; round < 2; ++round) {
    for (int i = 1; i < 6; ++i) {
      auto outcome = ops::load_index_context((dir.path() / ("w" + std::to_string(i))).string(), settings);
      ASSERT_TRUE(std::holds_alternative<IndexContext>(outcome));
      EXPECT_LE(small.size(), 2u);
    }
  }
  ::testing::internal::GetCapturedStderr();
  IndexContext& held = std::get<IndexContext>(first);
  EXPECT_EQ(held.workspace.objects.back()["__id"], "x0");
  EXPECT_EQ(envelope(ops::query_sql(held, "SELECT __id FROM objects WHERE __kind = 'Thing'", 10, std::nullopt))["items"],
            Json::parse(R"([{"__id": "x0"}])"));
  EXPECT_EQ(small.counts().whole_loads, 11u);

  // Keeping none loads afresh every time.
  WorkspaceCache none(0);
  settings.workspace_cache = &none;
  EXPECT_EQ(answers_of(root(), settings), answers_of(root(), fresh));
  EXPECT_EQ(none.size(), 0u);
}

// The checks of a call run on every call, kept workspace or not.
TEST_F(WorkspaceCacheTest, ChecksRunOnEveryCall) {
  answers_of(root(), cached);
  ServeSettings forced = cached;
  forced.force_root = dir.path() / "shop/people";
  EXPECT_EQ(error_code(answers_of(root(), forced)), "out-of-root");
  for (int i = 0; i < 10000; ++i) dir.write("shop/many/f" + std::to_string(i) + ".zym.md", "");
  EXPECT_EQ(error_code(answers_of(root(), cached)), "reparse-bound-exceeded");
}

}  // namespace
}  // namespace zymc
