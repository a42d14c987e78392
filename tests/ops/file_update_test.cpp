// Changing one file of a loaded and indexed workspace gives what a full load and sync of
// the root gives: the same files, objects in the same order, errors and index rows.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "db/query.hpp"
#include "db/sync.hpp"
#include "ops/indexed_workspace.hpp"
#include "ops_test_support.hpp"
#include "workspace/root_loader.hpp"

namespace zymc::ops {
namespace {

namespace fs = std::filesystem;
using workspace::FileChangeOutcome;

// A failed query is recorded as a test failure, because two snapshots that both got a null here
// would otherwise compare as equal.
Json rows(db::IndexDb& db, const char* sql) {
  auto result = db::run_query(db, sql, {});
  if (!result) {
    ADD_FAILURE() << result.error();
    return Json();
  }
  Json out = Json::array();
  for (auto& row : result->rows) out.push_back(Json(row));
  return out;
}

// Everything a load and its index hold, as one JSON value.
Json snapshot(const workspace::LoadedWorkspace& ws, db::IndexDb& db) {
  Json out = Json::object();
  // Absent optionals are written as null, so a value that is missing on one side still shows up as
  // a difference.
  out["root"] = ws.root ? Json(*ws.root) : Json();
  out["workspace_id"] = ws.workspace_id ? Json(*ws.workspace_id) : Json();
  out["workspaces"] = Json::array();
  for (const auto& info : ws.workspaces) out["workspaces"].push_back(Json::array({info.id, info.root, info.path}));
  out["files"] = Json(ws.files);
  // Files and objects keep their list order, so an update that puts a file's objects in the wrong
  // place is caught.
  out["objects"] = Json(ws.objects);
  out["errors"] = Json::array();
  for (const auto& e : ws.errors) {
    out["errors"].push_back(workspace::workspace_error_json(e, workspace::AbsentFields::WriteNull));
  }
  // Rows need a fixed order here: an index that was changed step by step may return them in
  // another order than a fresh one.
  out["rows"] = rows(db, "SELECT * FROM objects ORDER BY __global_id");
  out["edges"] = rows(db, "SELECT * FROM edges ORDER BY source_id, source_field, target_id, edge_type");
  return out;
}

// The yardstick for the updates: it reads the root anew and fills a new index, sharing no state in
// memory with the workspace under test. The checks are EXPECT because gtest's ASSERT macros need a
// function that returns void.
Json full_load(const fs::path& root) {
  workspace::LoadedWorkspace ws = workspace::load_workspace_root(root, parser::OutputFormat::Full);
  auto db = db::open_index_db();
  EXPECT_TRUE(db.ok());
  EXPECT_TRUE(db::sync_objects(*db, ws.objects).ok());
  return snapshot(ws, *db);
}

// One change: the file gets this text, or (without one) is deleted.
struct Step {
  std::string path;
  std::optional<std::string> text;
};

// files is the state on disk before the load. The steps then run in order, each on top of what the
// one before left.
struct Case {
  const char* name;
  std::map<std::string, std::string> files;
  std::vector<Step> steps;
};

const char* const kReadme = "# Shop [[shop: __Workspace]]\n";

// Many cases aim at what an edit to one file changes elsewhere. In "remove a file, then add it
// back", deleting b leaves the reference in a dangling though a itself is untouched, and the
// second step must mend it. In the namespace case, an edit to api/readme.zym.md changes what
// [[#api:users]] in top.zym.md can resolve to.
std::vector<Case> cases() {
  // Some steps pass through broken states on purpose, such as the \xff byte, which is not valid
  // UTF-8. In the last case a and b both declare s: first b's copy changes, then a is deleted, so
  // the row and edges that b still needs must survive.
  return {
      {"edit a file",
       {{"readme.zym.md", kReadme},
        {"a.zym.md", "# A [[a: Item]]\n\n- price: 3\n- next: [[#b]]\n"},
        {"b.zym.md", "# B [[b: Item]]\n\n- back: [[#a]]\n"}},
       {{"a.zym.md", "# A [[a: Item]]\n\n- price: 4\n- next: [[#b]], [[#b.back]]\n\nSome text.\n"}}},
      {"add a file that sorts in the middle",
       {{"readme.zym.md", kReadme}, {"a.zym.md", "# A [[a: Item]]\n"}, {"c.zym.md", "# C [[c: Item]]\n- to: [[#b]]\n"}},
       {{"b.zym.md", "# B [[b: Item]]\n\nProse.\n\n## Part [[b.part: Part]]\n"}}},
      {"remove a file, then add it back",
       {{"readme.zym.md", kReadme}, {"a.zym.md", "# A [[a: Item]]\n- to: [[#b]]\n"}, {"b.zym.md", "# B [[b: Item]]\n"}},
       {{"b.zym.md", std::nullopt}, {"b.zym.md", "# B [[b: Item]]\n"}}},
      {"rename a file",
       {{"readme.zym.md", kReadme}, {"a.zym.md", "# A [[a: Item]]\n- to: [[#b]]\n"}, {"b.zym.md", "# B [[b: Item]]\n"}},
       {{"b.zym.md", std::nullopt}, {"z/renamed.zym.md", "# B [[b: Item]]\n"}}},
      {"an id moves between files",
       {{"readme.zym.md", kReadme},
        {"a.zym.md", "# X [[x: Item]]\n- n: 1\n"},
        {"b.zym.md", "# B [[b: Item]]\n- to: [[#x]]\n"},
        {"c.zym.md", "# C [[c: Item]]\n- to: [[#x.n]]\n"}},
       {{"a.zym.md", "# A [[a: Item]]\n"}, {"b.zym.md", "# B [[b: Item]]\n- to: [[#x]]\n\n# X [[x: Item]]\n- n: 2\n"}}},
      {"a duplicate id appears and disappears",
       {{"readme.zym.md", kReadme},
        {"a.zym.md", "# X [[x: Item]]\n- from: a\n- to: [[#y]]\n"},
        {"b.zym.md", "# Y [[y: Item]]\n- to: [[#x]]\n"}},
       {{"b.zym.md", "# Y [[y: Item]]\n- to: [[#x]]\n\n# X [[x: Item]]\n- from: b\n- to: [[#y]]\n"},
        {"b.zym.md", "# Y [[y: Item]]\n- to: [[#x]]\n"}}},
      {"a broken reference becomes valid and back",
       {{"readme.zym.md", kReadme}, {"a.zym.md", "# A [[a: Item]]\n- to: [[#later]]\n- text: see [[#later]]\n"}},
       {{"b.zym.md", "# Later [[later: Item]]\n"}, {"b.zym.md", "# Later [[other: Item]]\n"}}},
      {"files of a namespace, and its readme",
       {{"readme.zym.md", kReadme},
        {"api/readme.zym.md", "# API [[api: __Namespace]]\n"},
        {"api/users.zym.md", "# Users [[users: Table]]\n\nAbout users.\n"},
        {"api/deep/orders.zym.md", "# Orders [[orders: Table]]\n- of: [[#users]]\n"},
        {"top.zym.md", "# Top [[top: Item]]\n- see: [[#api:users]]\n"}},
       {{"api/users.zym.md", "# Users [[users: Table]]\n\nAbout users.\n\nMore.\n"},
        {"api/readme.zym.md", "# API [[v2: __Namespace]]\n"},
        {"api/readme.zym.md", "# API\n\nNo namespace now.\n"},
        {"api/readme.zym.md", std::nullopt}}},
      {"block ids give way to a new file and to a new explicit id",
       {{"readme.zym.md", kReadme},
        {"a_b.zym.md", "Intro.\n\n# A [[ab: Item]]\n\nText.\n"},
        {"users.zym.md", "Lead.\n\n# U [[u: Item]]\n- doc: [[#doc_users]]\n"}},
       {{"a-b.zym.md", "First.\n\n# Other [[other: Item]]\n"},
        {"z.zym.md", "# Taken [[doc_users: Item]]\n"},
        {"z.zym.md", std::nullopt},
        {"a-b.zym.md", std::nullopt}}},
      {"dot-id parents come and go",
       {{"readme.zym.md", kReadme}, {"a.zym.md", "# Child [[p.child: Item]]\n- up: [[#p]]\n"}},
       {{"b.zym.md", "# P [[p: Item]]\n"}, {"b.zym.md", "# Q [[q: Item]]\n"}}},
      {"an implicit workspace comes and goes",
       {{"a.zym.md", "# A [[a: Item]]\n- to: [[#b]]\n- far: [[#shop::b]]\n"}, {"b.zym.md", "# B [[b: Item]]\n"}},
       {{"a.zym.md", "# A [[a: Item]]\n- to: [[#b]]\n- far: [[#shop::b]]\n- more: 1\n"},
        {"readme.zym.md", kReadme},
        {"readme.zym.md", "# Shop [[store: __Workspace]]\n"},
        {"readme.zym.md", std::nullopt},
        {"w.zym.md", "# W [[w: __Workspace]]\n"},
        {"w.zym.md", std::nullopt}}},
      {"a file that cannot be read, and parse errors",
       {{"readme.zym.md", kReadme}, {"a.zym.md", "# A [[a: Item]]\n"}},
       {{"a.zym.md", std::string("# A [[a: Item]]\n\xff\n")},
        {"a.zym.md", "# A [[a: Item]]\n\n- x: 1\n- __bad: 2\n\n## B [[b]]\n- y: [\n"}}},
      {"an ambiguous reference follows its candidates",
       {{"readme.zym.md", kReadme},
        {"one/readme.zym.md", "# One [[one: __Namespace]]\n"},
        {"two/readme.zym.md", "# Two [[two: __Namespace]]\n"},
        {"one/t.zym.md", "# T [[t: Item]]\n"},
        {"two/t.zym.md", "# T [[t: Part]]\n"},
        {"a.zym.md", "# A [[a: Item]]\n- to: [[#t]]\n- at: [[#t.n]]\n"},
        {"b.zym.md", "# B [[b: Item]]\n- to: [[#one:t]]\n"}},
       {{"one/t.zym.md", "Lead.\n\nMore lead.\n\n# T [[t: Item]]\n- n: 1\n"},
        {"two/t.zym.md", "# S [[s: Part]]\n"},
        {"one/t.zym.md", "# Gone [[gone: Item]]\n"}}},
      {"objects that share a global id share their row and edges",
       {{"readme.zym.md", kReadme},
        {"a.zym.md", "# S [[s: Item]]\n- to: [[#t]]\n"},
        {"b.zym.md", "# S [[s: Item]]\n- to: [[#t]]\n- also: [[#u]]\n"},
        {"c.zym.md", "# T [[t: Item]]\n\n# U [[u: Item]]\n"}},
       {{"b.zym.md", "# S [[s: Other]]\n- to: [[#u]]\n"}, {"a.zym.md", std::nullopt}, {"c.zym.md", "# T [[t: Item]]\n"}}},
  };
}

TEST(FileUpdate, EveryChangeGivesWhatAFullLoadGives) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    // A new directory for each case, so leftovers of one case cannot end up in the load of the
    // next.
    testing::TempDir scratch;
    // The root is named as the workspace of the readmes, so that an implicit workspace
    // takes that name too.
    const fs::path root = scratch.path() / "shop";
    auto write = [&](const std::string& path, const std::string& text) { scratch.write("shop/" + path, text); };
    for (const auto& [path, text] : c.files) write(path, text);
    // Loaded once for the whole case. From here on it changes just through update_file and
    // remove_file, while full_load starts over each time.
    auto indexed = IndexedWorkspace::load(root, parser::OutputFormat::Full);
    ASSERT_TRUE(indexed.ok());
    // Compared before the first step too, so that a later mismatch can be put down to an update
    // and not to the load. The dumped text keeps list order and gives a readable difference.
    EXPECT_EQ(json::dump(snapshot(indexed->loaded(), indexed->index()), true), json::dump(full_load(root), true));
    for (std::size_t n = 0; n < c.steps.size(); ++n) {
      const Step& step = c.steps[n];
      SCOPED_TRACE("step " + std::to_string(n + 1) + ": " + step.path);
      IndexedWorkspace::Outcome outcome = FileChangeOutcome::Outside;
      if (step.text) {
        // The disk has to change first: update_file gets no text here and reads the file itself,
        // and full_load reads the same disk afterwards.
        write(step.path, *step.text);
        outcome = indexed->update_file(step.path);
      } else {
        fs::remove(root / step.path);
        // This path starts with the root, whereas update_file above gets a relative one; both
        // forms must be accepted.
        outcome = indexed->remove_file(root / step.path);
      }
      // Later steps build on this one, so a failed update ends the test here instead of producing
      // follow-on mismatches.
      ASSERT_TRUE(outcome.ok()) << outcome.error().message;
      EXPECT_EQ(*outcome, FileChangeOutcome::Applied);
      // Checked after each step, since a mistake made by a removal could be hidden again by the
      // step that adds the file back.
      EXPECT_EQ(json::dump(snapshot(indexed->loaded(), indexed->index()), true), json::dump(full_load(root), true));
    }
  }
}

// Counts the reads that reach the disk.
class CountingSource final : public workspace::TextSource {
 public:
  std::optional<std::string> read(const fs::path& file, const fs::path& within) const override {
    ++reads;
    return workspace::disk_text_source().read(file, within);
  }
  // mutable because read is const, and atomic so that the count stays right if files are read from
  // several threads.
  mutable std::atomic<int> reads{0};
};

TEST(FileUpdate, ReadsOnlyTheChangedFileAndTakesUnsavedTexts) {
  testing::TempDir dir;
  dir.write("readme.zym.md", kReadme);
  dir.write("a.zym.md", "# A [[a: Item]]\n- to: [[#b]]\n");
  dir.write("b.zym.md", "# B [[b: Item]]\n");
  CountingSource counting;
  workspace::LoadOptions options(parser::OutputFormat::Full);
  // The options hold a plain pointer, and live reads through it again on later updates. counting
  // is declared before live and so outlives it.
  options.source = &counting;
  workspace::LiveWorkspace live = workspace::LiveWorkspace::load(dir.path(), options);
  EXPECT_EQ(counting.reads, 3);

  counting.reads = 0;
  // Changing the id to c leaves the reference [[#b]] in a without a target. That yields the one
  // broken_link error below, though a is not read again.
  dir.write("b.zym.md", "# B [[c: Item]]\n");
  EXPECT_EQ(live.update_file(dir.path() / "b.zym.md").outcome, FileChangeOutcome::Applied);
  EXPECT_EQ(counting.reads, 1);
  ASSERT_EQ(live.loaded().errors.size(), 1u);
  EXPECT_EQ(live.loaded().errors[0].type, "broken_link");

  // A text that is not on disk (an editor's buffer) is taken as the file's text; the disk
  // is not read.
  counting.reads = 0;
  // The disk still declares c at this point, so the error can go away just by using the passed
  // text.
  EXPECT_EQ(live.update_file("b.zym.md", std::string("# B [[b: Item]]\n")).outcome, FileChangeOutcome::Applied);
  EXPECT_EQ(counting.reads, 0);
  EXPECT_TRUE(live.loaded().errors.empty());

  // The same through an overlay of the disk.
  workspace::OverlayTextSource overlay;
  // On disk a refers to b, which is missing as well, since b.zym.md still declares c. A load from
  // disk alone would also find a broken reference, so the name checked below is what shows that
  // the overlay's text was used.
  overlay.set(dir.path() / "a.zym.md", "# A [[a: Item]]\n- to: [[#nowhere]]\n");
  workspace::LoadOptions overlaid(parser::OutputFormat::Full);
  overlaid.source = &overlay;
  workspace::LiveWorkspace edited = workspace::LiveWorkspace::load(dir.path(), overlaid);
  ASSERT_EQ(edited.loaded().errors.size(), 1u);
  EXPECT_EQ(edited.loaded().errors[0].reference, "[[nowhere]]");
}

TEST(FileUpdate, ChangesOutsideTheWorkspaceChangeNothing) {
  testing::TempDir dir;
  dir.write("readme.zym.md", kReadme);
  dir.write(".zymcignore", "drafts/\n");
  dir.write("a.zym.md", "# A [[a: Item]]\n");
  // This readme makes inner a workspace of its own, so x is not among the objects of live.
  dir.write("inner/readme.zym.md", "# Inner [[inner: __Workspace]]\n");
  dir.write("inner/x.zym.md", "# X [[x: Item]]\n");
  workspace::LiveWorkspace live = workspace::LiveWorkspace::load(dir.path(), parser::OutputFormat::Full);
  const Json before = Json(live.loaded().objects);

  struct Probe {
    const char* path;
    std::optional<std::string> text;
    FileChangeOutcome outcome;
  };
  // The list covers a wrong extension, an ignored directory, a nested workspace and a path that
  // climbs out of the root. missing.zym.md has no text and is neither loaded nor on disk; that
  // still counts as Applied, with empty change lists.
  const Probe probes[] = {
      {"notes.md", "# N [[n: Item]]\n", FileChangeOutcome::Outside},
      {"drafts/d.zym.md", "# D [[d: Item]]\n", FileChangeOutcome::Outside},
      {"inner/x.zym.md", "# X [[x2: Item]]\n", FileChangeOutcome::Outside},
      {"../elsewhere.zym.md", "# E [[e: Item]]\n", FileChangeOutcome::Outside},
      {"missing.zym.md", std::nullopt, FileChangeOutcome::Applied},
      // The readme of a nested workspace, or a new one, decides which files belong here.
      {"inner/readme.zym.md", "# Inner [[renamed: __Workspace]]\n", FileChangeOutcome::NeedsReload},
      {"sub/readme.zym.md", "# Sub [[sub: __Workspace]]\n", FileChangeOutcome::NeedsReload},
  };
  for (const Probe& probe : probes) {
    SCOPED_TRACE(probe.path);
    workspace::ObjectChanges changes = live.update_file(probe.path, probe.text);
    EXPECT_EQ(changes.outcome, probe.outcome);
    EXPECT_TRUE(changes.removed.empty());
    EXPECT_TRUE(changes.added.empty());
  }
  // Without its readme, inner would no longer be a separate workspace and x could belong here,
  // which goes beyond a change to one file; hence the reload.
  EXPECT_EQ(live.remove_file(dir.path() / "inner/readme.zym.md").outcome, FileChangeOutcome::NeedsReload);
  EXPECT_EQ(Json(live.loaded().objects), before);
}

}  // namespace
}  // namespace zymc::ops
