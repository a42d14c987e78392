/*
 * Checks the trees built from an object index in three views: by file, smart and by namespace.
 * Tests turn a JSON list of objects into a database through index_of, run a builder on it and
 * compare the JSON that comes back, often as dumped text, so that key order counts too. What a
 * builder writes to standard error is captured around the call where a test needs it; a capture
 * must be read before the next one starts. Failures are provoked by authorizer layers that make
 * SQLite refuse chosen operations, or by dropped tables.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/index_db.hpp"
#include "db/query.hpp"
#include "db/sync.hpp"
#include "tree/builders.hpp"
#include "tree/by_namespace_toplevel.hpp"
#include "tree_test_support.hpp"

namespace tree = zymc::tree;
namespace db = zymc::db;
using zymc::Json;
using zymc::tree_testing::json_of;
using zymc::tree_testing::list_of;

namespace {

// The objects go in through sync_objects, so a test sees the tables as a sync leaves them. The
// error is read only when the sync failed, and the database is moved out of its result to the
// caller.
db::IndexDb index_of(const std::vector<Json>& objects) {
  auto opened = db::open_index_db();
  EXPECT_TRUE(opened.ok());
  auto synced = db::sync_objects(*opened, objects);
  EXPECT_TRUE(synced.ok()) << (synced.ok() ? "" : synced.error().message);
  return std::move(opened).value();
}

// Changes the tables directly, after the sync. The ASSERT ends only this helper: the calling test
// goes on after a failure.
void run_sql(db::IndexDb& index, const std::string& sql) {
  auto result = db::run_query(index, sql);
  ASSERT_TRUE(result.ok()) << result.error();
}

// Used on both sides of a comparison, so that the layout of the expected text does not matter
// while its key order does.
std::string pretty(const Json& value) { return zymc::json::dump(value, true); }

// One workspace with a namespace, objects outside it, a nested object each side, a
// document container and a text block.
const char* const kDemoObjects = R"([
  {"__id":"demo","__kind":"__Workspace","__label":"Demo","__file":"readme.zym.md","__line":1,"__level":1},
  {"__id":"doc_tasks","__kind":"__Document","__file":"tasks.zym.md","__line":1,"__workspace":"demo"},
  {"__id":"text_tasks_0","__kind":"__TextBlock","__file":"tasks.zym.md","__line":2,"__workspace":"demo"},
  {"__id":"t1","__kind":"Task","__label":"Write","__file":"tasks.zym.md","__line":3,"__level":1,
   "__parent":"[[#demo]]","__workspace":"demo"},
  {"__id":"t1.s","__kind":"Step","__label":"Draft","__file":"tasks.zym.md","__line":5,"__level":2,
   "__parent":"[[#t1]]","__workspace":"demo"},
  {"__id":"n1","__kind":"Note","__file":"tasks.zym.md","__line":8,"__level":1,"__workspace":"demo"},
  {"__id":"core","__kind":"__Namespace","__label":"Core","__file":"core/readme.zym.md","__line":1,"__level":1,
   "__workspace":"demo"},
  {"__id":"u","__kind":"User","__label":"Ann","__file":"core/users.zym.md","__line":2,"__level":1,
   "__parent":"[[#core]]","__workspace":"demo","__namespace":"core"},
  {"__id":"u.a","__kind":"Address","__label":"Home","__file":"core/users.zym.md","__line":4,"__level":2,
   "__parent":"[[#u]]","__workspace":"demo","__namespace":"core"}
])";

// Files come in path order and count only their roots: tasks.zym.md holds n1, t1 and t1.s but has
// count 2, since t1.s is nested in t1. The namespace, document and text block are left out, so
// core/readme.zym.md gets no group. n1 has no label and shows its id; it precedes t1 despite its
// later line, 8 against 3.
TEST(TreeBuilders, FileViewOfDemo) {
  db::IndexDb index = index_of(list_of(kDemoObjects));
  EXPECT_EQ(pretty(tree::build_tree_by_file(index)), pretty(json_of(R"({
    "success": true, "mode": "file",
    "workspaces": [{"id": "demo", "label": "Demo", "file": "readme.zym.md", "line": 1, "fileGroups": [
      {"file": "core/users.zym.md", "label": "users.zym.md", "count": 1, "objects": [
        {"id": "u", "kind": "User", "label": "Ann", "level": 1, "file": "core/users.zym.md", "line": 2,
         "workspace": "demo", "namespace": "core", "children": [
          {"id": "u.a", "kind": "Address", "label": "Home", "level": 2, "file": "core/users.zym.md", "line": 4,
           "workspace": "demo", "namespace": "core", "children": []}]}]},
      {"file": "tasks.zym.md", "label": "tasks.zym.md", "count": 2, "objects": [
        {"id": "n1", "kind": "Note", "label": "n1", "level": 1, "file": "tasks.zym.md", "line": 8,
         "workspace": "demo", "children": []},
        {"id": "t1", "kind": "Task", "label": "Write", "level": 1, "file": "tasks.zym.md", "line": 3,
         "workspace": "demo", "children": [
          {"id": "t1.s", "kind": "Step", "label": "Draft", "level": 2, "file": "tasks.zym.md", "line": 5,
           "workspace": "demo", "children": []}]}]}]}]})")));
}

// Here the namespace is a node like the others and holds u. The count takes in nested objects:
// core, u, u.a, n1, t1 and t1.s make 6. t1 names the workspace as its parent and is still a root.
// Unlike in the file view, a missing label stays empty, and a missing parent or namespace is
// written as null.
TEST(TreeBuilders, SmartViewOfDemo) {
  db::IndexDb index = index_of(list_of(kDemoObjects));
  EXPECT_EQ(pretty(tree::build_tree_smart(index)), pretty(json_of(R"({
    "success": true, "mode": "smart",
    "workspaces": [{"id": "demo", "label": "Demo", "file": "readme.zym.md", "line": 1, "count": 6, "objects": [
      {"id": "core", "kind": "__Namespace", "label": "Core", "level": 1, "file": "core/readme.zym.md", "line": 1,
       "parent": null, "namespace": null, "children": [
        {"id": "u", "kind": "User", "label": "Ann", "level": 1, "file": "core/users.zym.md", "line": 2,
         "parent": "core", "namespace": "core", "children": [
          {"id": "u.a", "kind": "Address", "label": "Home", "level": 2, "file": "core/users.zym.md", "line": 4,
           "parent": "u", "namespace": "core", "children": []}]}]},
      {"id": "n1", "kind": "Note", "label": "", "level": 1, "file": "tasks.zym.md", "line": 8,
       "parent": null, "namespace": null, "children": []},
      {"id": "t1", "kind": "Task", "label": "Write", "level": 1, "file": "tasks.zym.md", "line": 3,
       "parent": "demo", "namespace": null, "children": [
        {"id": "t1.s", "kind": "Step", "label": "Draft", "level": 2, "file": "tasks.zym.md", "line": 5,
         "parent": "t1", "namespace": null, "children": []}]}]}]})")));
}

// Outside the namespace, objects are grouped by the kind of their root and keep their children;
// inside it they are listed flat, so u.a stands under Address and u has no children. The count is
// 5: n1, t1 and t1.s outside, u and u.a inside, with core itself not counted.
TEST(TreeBuilders, NamespaceViewOfDemoAndItsLog) {
  db::IndexDb index = index_of(list_of(kDemoObjects));
  ::testing::internal::CaptureStderr();
  Json tree_json = tree::build_tree_by_namespace(index);
  std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(pretty(tree_json), pretty(json_of(R"({
    "success": true, "mode": "namespace",
    "workspaces": [{"id": "demo", "label": "Demo", "file": "readme.zym.md", "line": 1, "count": 5,
      "kindGroups": [
        {"kind": "Note", "label": "Note", "count": 1, "objects": [
          {"id": "n1", "kind": "Note", "label": "n1", "level": 1, "file": "tasks.zym.md", "line": 8,
           "workspace": "demo", "children": []}]},
        {"kind": "Task", "label": "Task", "count": 1, "objects": [
          {"id": "t1", "kind": "Task", "label": "Write", "level": 1, "file": "tasks.zym.md", "line": 3,
           "children": [
            {"id": "t1.s", "kind": "Step", "label": "Draft", "level": 2, "file": "tasks.zym.md", "line": 5,
             "children": [], "workspace": "demo"}],
           "workspace": "demo"}]}],
      "namespaces": [{"id": "core", "label": "Core", "file": "core/readme.zym.md", "line": 1, "kindGroups": [
        {"kind": "Address", "label": "Address", "count": 1, "objects": [
          {"id": "u.a", "kind": "Address", "label": "Home", "level": 2, "file": "core/users.zym.md", "line": 4,
           "workspace": "demo", "namespace": "core", "children": []}]},
        {"kind": "User", "label": "User", "count": 1, "objects": [
          {"id": "u", "kind": "User", "label": "Ann", "level": 1, "file": "core/users.zym.md", "line": 2,
           "workspace": "demo", "namespace": "core", "children": []}]}]}]}]})")));
  // The total is 9 because it covers every row, the workspace, document and text block included.
  // The 3 objects without namespace are n1, t1 and t1.s, of which n1 and t1 are top-level.
  EXPECT_EQ(log,
            "[LSP Tree] Total objects in DB: 9\n"
            "[LSP Tree] Processing workspace: demo\n"
            "[LSP Tree] Found 1 namespaces for workspace demo\n"
            "[LSP Tree] Found 3 objects without namespace for workspace demo\n"
            "[LSP Tree] Found 2 top-level object IDs for workspace demo\n");
}

TEST(TreeBuilders, NamespaceViewFallsBackWhenCountingFails) {
  db::IndexDb index = index_of(list_of(kDemoObjects));
  db::AuthorizerLayer no_count =
      index.add_authorizer([](int action, const char*, const char* name, const char*, const char*) {
        // For SQLITE_FUNCTION the second string is the function's name as SQLite registered it:
        // lower case here, although the message expected below says COUNT.
        return action == SQLITE_FUNCTION && std::string_view(name) == "count" ? SQLITE_DENY : SQLITE_OK;
      });
  ::testing::internal::CaptureStderr();
  Json tree_json = tree::build_tree_by_namespace(index);
  std::string log = ::testing::internal::GetCapturedStderr();
  // Three objects outside namespaces plus one group count per kind of the namespace.
  EXPECT_EQ(tree_json["workspaces"][0]["count"], 5);
  EXPECT_EQ(tree_json["workspaces"][0]["kindGroups"].size(), 2u);
  // The line with the total number of objects is absent, because that statement counts too and its
  // failure is not reported.
  EXPECT_EQ(log,
            "[LSP Tree] Processing workspace: demo\n"
            "[LSP Tree] Found 1 namespaces for workspace demo\n"
            "[LSP Tree] Found 3 objects without namespace for workspace demo\n"
            "[LSP Tree] Found 2 top-level object IDs for workspace demo\n"
            "ERROR: Failed to count objects for workspace demo: not authorized to use function: COUNT\n"
            "WARNING: Using fallback count 5 for workspace demo (may be inaccurate)\n");
}

// Refuses reading one column of `objects`, so that only the statements reading it fail.
db::AuthorizerLayer refuse_column(db::IndexDb& index, std::string column) {
  // The column name is captured by value because the callback outlives this call. For SQLITE_READ
  // the strings are the table and the column; the table is not looked at, so a column of that name
  // in another table is refused as well. The null test must come first, as a std::string cannot be
  // compared with a null pointer.
  return index.add_authorizer([column](int action, const char*, const char* name, const char*, const char*) {
    return action == SQLITE_READ && name != nullptr && column == name ? SQLITE_DENY : SQLITE_OK;
  });
}

TEST(TreeBuilders, FailedStatementsAreReportedAndLeaveOutTheirPart) {
  struct Case {
    tree::TreeMode mode;
    const char* column;
    const char* workspaces;  // compact JSON of "workspaces"
    const char* log;
  };
  // How much goes missing depends on the statement that fails. The file view loses the group of
  // each file but keeps the workspace; the smart view drops the workspace along with its objects.
  // In the namespace view the count of 5 survives, since counting does not read __parent, while
  // both group lists end up empty.
  const Case cases[] = {
      {tree::TreeMode::File, "__level",
       R"([{"id":"demo","label":"Demo","file":"readme.zym.md","line":1,"fileGroups":[]}])",
       "Failed to query objects for file core/users.zym.md: access to objects.__level is prohibited\n"
       "Failed to query objects for file tasks.zym.md: access to objects.__level is prohibited\n"},
      {tree::TreeMode::Smart, "__level", "[]",
       "Failed to query objects for demo: access to objects.__level is prohibited\n"},
      {tree::TreeMode::Namespace, "__parent",
       R"([{"id":"demo","label":"Demo","file":"readme.zym.md","line":1,"count":5,"kindGroups":[],"namespaces":[]}])",
       "[LSP Tree] Total objects in DB: 9\n"
       "[LSP Tree] Processing workspace: demo\n"
       "[LSP Tree] Found 1 namespaces for workspace demo\n"
       "Failed to query kinds for namespace core: access to objects.__parent is prohibited\n"
       "ERROR: Failed to query objects without namespace for workspace demo: access to objects.__parent is "
       "prohibited\n"
       "Continuing with empty objects array - workspace may be incomplete\n"
       "ERROR: Failed to query top-level object IDs for workspace demo: access to objects.__parent is prohibited\n"
       "Continuing with empty top-level IDs set - all objects will be filtered out\n"},
  };
  for (const Case& c : cases) {
    // A fresh index for each case, so that an earlier refusal plays no part.
    db::IndexDb index = index_of(list_of(kDemoObjects));
    db::AuthorizerLayer refused = refuse_column(index, c.column);
    ::testing::internal::CaptureStderr();
    Json result = tree::build_tree(index, c.mode);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.log);
    EXPECT_EQ(result["success"], true);
    EXPECT_EQ(zymc::json::dump(result["workspaces"], false), c.workspaces);
  }
}

// Without workspaces the file and namespace views give an empty list, but the smart view gives one
// entry with a null id and a fixed label.
TEST(TreeBuilders, EmptyIndex) {
  db::IndexDb index = index_of({});
  EXPECT_EQ(pretty(tree::build_tree_by_file(index)),
            pretty(json_of(R"({"success":true,"mode":"file","workspaces":[]})")));
  EXPECT_EQ(pretty(tree::build_tree_smart(index)), pretty(json_of(R"({"success":true,"mode":"smart","workspaces":[
    {"id":null,"label":"empty-workspace-with-zymcignore","file":"","line":1,"count":0,"objects":[]}]})")));
  ::testing::internal::CaptureStderr();
  Json by_namespace = tree::build_tree_by_namespace(index);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[LSP Tree] Total objects in DB: 0\n");
  EXPECT_EQ(pretty(by_namespace), pretty(json_of(R"({"success":true,"mode":"namespace","workspaces":[]})")));
}

// With no workspace list there is nothing to build, so the result shrinks to success and error,
// without mode or workspaces, and nothing is logged. A statement that fails further down leaves
// success true instead.
TEST(TreeBuilders, MissingObjectsTableFailsEveryView) {
  db::IndexDb index = index_of({});
  run_sql(index, "DROP TABLE edges");
  run_sql(index, "DROP TABLE objects");
  for (tree::TreeMode mode : {tree::TreeMode::File, tree::TreeMode::Namespace, tree::TreeMode::Smart}) {
    ::testing::internal::CaptureStderr();
    Json result = tree::build_tree(index, mode);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    ASSERT_EQ(result.size(), 2u);
    // The keys keep the order in which they were added; sorted, error would come first.
    EXPECT_EQ(result.begin().key(), "success");
    EXPECT_EQ(result["success"], false);
    EXPECT_EQ(result["error"], "Failed to query workspaces: no such table: objects");
  }
}

TEST(TreeBuilders, ModeWords) {
  const std::pair<const char*, const char*> cases[] = {
      {"file", "file"},       {"smart", "smart"}, {"namespace", "namespace"}, {"FILE", "namespace"},
      {"Smart", "namespace"}, {"", "namespace"},  {"file ", "namespace"}};
  db::IndexDb index = index_of({});
  // The words must match exactly: other case, a trailing space or an empty word all give the
  // namespace view. The mode is read back from the finished tree, and the captured log is thrown
  // away.
  for (const auto& [word, mode] : cases) {
    ::testing::internal::CaptureStderr();
    Json result = tree::build_tree(index, tree::tree_mode_from_word(word));
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(result["mode"], mode) << word;
  }
}

TEST(TreeBuilders, WorkspaceListingOrderAndCellDefaults) {
  db::IndexDb index = index_of(list_of(R"([
    {"__id":"b","__kind":"__Workspace","__label":"beta","__file":"b/readme.zym.md","__line":3},
    {"__id":"a","__kind":"__Workspace","__label":"Alpha","__file":"a/readme.zym.md","__line":2},
    {"__id":"n","__kind":"__Workspace"},
    {"__id":"x","__kind":"__Workspace","__label":"Weird"}
  ])"));
  // Cells of unexpected types read as their defaults.
  run_sql(index, "UPDATE objects SET __label = x'41', __line = 'seven', __file = x'66' WHERE __id = 'x'");
  // The order follows the stored label, not the one shown: n has no label and shows its id, yet
  // comes before Alpha. The blob label of x gives way to its id, the blob path becomes empty, and
  // the line 'seven' becomes 1.
  Json result = tree::build_tree_by_file(index);
  EXPECT_EQ(zymc::json::dump(result["workspaces"], false),
            R"([{"id":"n","label":"n","file":"","line":1,"fileGroups":[]},)"
            R"({"id":"a","label":"Alpha","file":"a/readme.zym.md","line":2,"fileGroups":[]},)"
            R"({"id":"b","label":"beta","file":"b/readme.zym.md","line":3,"fileGroups":[]},)"
            R"({"id":"x","label":"x","file":"","line":1,"fileGroups":[]}])");
}

// Both workspaces have a readme.zym.md, and each shows just its own object under it. loose has no
// path: it opens a group for the empty path but is neither listed nor counted there. A group's
// label is the part after the last "/"; a backslash does not separate, so the label of c's file
// still contains one. The doubled backslashes are JSON escapes for single ones.
TEST(TreeBuilders, FileViewKeepsWorkspacesApartAndGroupsPathlessObjects) {
  db::IndexDb index = index_of(list_of(R"([
    {"__id":"w1","__kind":"__Workspace","__label":"One","__file":"readme.zym.md","__line":1},
    {"__id":"w2","__kind":"__Workspace","__label":"Two","__file":"readme.zym.md","__line":1},
    {"__id":"a","__kind":"K","__file":"readme.zym.md","__line":4,"__level":2,"__workspace":"w1"},
    {"__id":"b","__kind":"K","__file":"readme.zym.md","__line":4,"__level":2,"__workspace":"w2"},
    {"__id":"loose","__kind":"K","__workspace":"w2"},
    {"__id":"c","__kind":"K","__file":"docs\\notes/a\\b.zym.md","__line":1,"__workspace":"w2"}
  ])"));
  Json result = tree::build_tree_by_file(index);
  EXPECT_EQ(
      zymc::json::dump(result["workspaces"], false),
      R"([{"id":"w1","label":"One","file":"readme.zym.md","line":1,"fileGroups":[)"
      R"({"file":"readme.zym.md","label":"readme.zym.md","count":1,"objects":[)"
      R"({"id":"a","kind":"K","label":"a","level":2,"file":"readme.zym.md","line":4,"workspace":"w1","children":[]}]}]},)"
      R"({"id":"w2","label":"Two","file":"readme.zym.md","line":1,"fileGroups":[)"
      R"({"file":"","label":"","count":0,"objects":[]},)"
      R"({"file":"docs\\notes/a\\b.zym.md","label":"a\\b.zym.md","count":1,"objects":[)"
      R"({"id":"c","kind":"K","label":"c","level":1,"file":"docs\\notes/a\\b.zym.md","line":1,"workspace":"w2","children":[]}]},)"
      R"({"file":"readme.zym.md","label":"readme.zym.md","count":1,"objects":[)"
      R"({"id":"b","kind":"K","label":"b","level":2,"file":"readme.zym.md","line":4,"workspace":"w2","children":[]}]}]}])");
}

// The parent and namespace keys are absent because w has no file; in the demo, whose workspace has
// one, they are there even when null. b sits under a and is not followed back to a, so the cycle
// ends after one round and the count of 4 takes each object once.
TEST(TreeBuilders, SmartViewStripsWhenWorkspaceHasNoFileAndKeepsCycles) {
  db::IndexDb index = index_of(list_of(R"([
    {"__id":"w","__kind":"__Workspace","__label":"W"},
    {"__id":"b","__kind":"K","__parent":"[[#a]]","__workspace":"w","__file":"f.zym.md"},
    {"__id":"a","__kind":"K","__parent":"[[#b]]","__workspace":"w","__file":"f.zym.md"},
    {"__id":"c","__kind":"K","__parent":"[[#a]]","__workspace":"w","__file":"f.zym.md"},
    {"__id":"B","__kind":"K","__workspace":"w","__file":"f.zym.md"}
  ])"));
  Json result = tree::build_tree_smart(index);
  // Rows come by id (B, a, b, c); a and b name each other, so a, first of the two, is made
  // a root rather than losing both with c.
  EXPECT_EQ(zymc::json::dump(result["workspaces"], false),
            R"([{"id":"w","label":"W","file":"","line":1,"count":4,"objects":[)"
            R"({"id":"B","kind":"K","label":"","level":1,"file":"f.zym.md","line":1,"children":[]},)"
            R"({"id":"a","kind":"K","label":"","level":1,"file":"f.zym.md","line":1,"children":[)"
            R"({"id":"b","kind":"K","label":"","level":1,"file":"f.zym.md","line":1,"children":[]},)"
            R"({"id":"c","kind":"K","label":"","level":1,"file":"f.zym.md","line":1,"children":[]}]}]}])");
}

// Objects outside namespaces: which are top-level, and how their keys end.
TEST(TopLevelKindGroups, ChoosesTopLevelRootsAndGroupsByKind) {
  // The apostrophes in w'1 and n's would end an SQL string literal early, so the ids must reach
  // the statements bound or escaped. Three objects are roots: orphan, whose parent does not exist,
  // top, directly below the workspace, and free, without a parent. in_ns hangs below a namespace
  // and is left out, and below_ns goes with it. top.kid appears only inside top, so the group
  // gamma counts just free.
  db::IndexDb index = index_of(list_of(R"([
    {"__id":"w'1","__kind":"__Workspace","__file":"readme.zym.md"},
    {"__id":"n's","__kind":"__Namespace","__workspace":"w'1","__file":"ns/readme.zym.md"},
    {"__id":"in_ns","__kind":"Thing","__parent":"[[#n's]]","__workspace":"w'1","__file":"ns/x.zym.md"},
    {"__id":"below_ns","__kind":"gamma","__parent":"[[#in_ns]]","__workspace":"w'1","__file":"ns/x.zym.md"},
    {"__id":"orphan","__kind":"beta","__parent":"[[#nobody]]","__workspace":"w'1","__file":"a.zym.md","__line":1},
    {"__id":"top","__kind":"Alpha","__parent":"[[#w'1]]","__workspace":"w'1","__file":"a.zym.md","__line":2},
    {"__id":"top.kid","__kind":"gamma","__parent":"[[#top]]","__workspace":"w'1","__file":"a.zym.md","__line":3},
    {"__id":"free","__kind":"gamma","__workspace":"w'1","__file":"a.zym.md","__line":4}
  ])"));
  ::testing::internal::CaptureStderr();
  tree::TopLevelGroups groups = tree::build_toplevel_kind_groups(index, "w'1", {"n's"});
  std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(groups.object_count, 6u);  // every object without namespace, in_ns included
  Json list = Json::array();
  for (const Json& g : groups.kind_groups) list.push_back(g);
  // How an object's keys end depends on whether it names a parent: top, top.kid and orphan, which
  // do, end in children and workspace, while free ends in workspace and children. Comparing the
  // dumped text holds that order in place.
  EXPECT_EQ(
      zymc::json::dump(list, false),
      R"([{"kind":"Alpha","label":"Alpha","count":1,"objects":[)"
      R"({"id":"top","kind":"Alpha","label":"top","level":1,"file":"a.zym.md","line":2,"children":[)"
      R"({"id":"top.kid","kind":"gamma","label":"top.kid","level":1,"file":"a.zym.md","line":3,"children":[],"workspace":"w'1"}],)"
      R"("workspace":"w'1"}]},)"
      R"({"kind":"beta","label":"beta","count":1,"objects":[)"
      R"({"id":"orphan","kind":"beta","label":"orphan","level":1,"file":"a.zym.md","line":1,"children":[],"workspace":"w'1"}]},)"
      R"({"kind":"gamma","label":"gamma","count":1,"objects":[)"
      R"({"id":"free","kind":"gamma","label":"free","level":1,"file":"a.zym.md","line":4,"workspace":"w'1","children":[]}]}])");
  EXPECT_EQ(log,
            "[LSP Tree] Found 6 objects without namespace for workspace w'1\n"
            "[LSP Tree] Found 3 top-level object IDs for workspace w'1\n");
}

TEST(TopLevelKindGroups, FailedTopLevelQueryKeepsTheCount) {
  db::IndexDb index = index_of(list_of(R"([
    {"__id":"w","__kind":"__Workspace"},
    {"__id":"a","__kind":"K","__workspace":"w"},
    {"__id":"b","__kind":"K","__workspace":"w"}
  ])"));
  // Refusing recursive queries makes the top-level query fail while the object query runs.
  db::AuthorizerLayer no_recursion =
      index.add_authorizer([](int action, const char*, const char*, const char*, const char*) {
        return action == SQLITE_RECURSIVE ? SQLITE_DENY : SQLITE_OK;
      });
  ::testing::internal::CaptureStderr();
  tree::TopLevelGroups groups = tree::build_toplevel_kind_groups(index, "w", {});
  std::string log = ::testing::internal::GetCapturedStderr();
  // The count comes from the object query, which still ran. With no top-level ids both a and b are
  // filtered out, so there are no groups.
  EXPECT_EQ(groups.object_count, 2u);
  EXPECT_TRUE(groups.kind_groups.empty());
  EXPECT_EQ(log,
            "[LSP Tree] Found 2 objects without namespace for workspace w\n"
            "ERROR: Failed to query top-level object IDs for workspace w: not authorized\n"
            "Continuing with empty top-level IDs set - all objects will be filtered out\n");
}

TEST(TopLevelKindGroups, KindsSortByFullLowerCase) {
  // Lowering must follow the rule for a final sigma: ΣΑΣ becomes σας, equal to the other Greek
  // word, and stays ahead of it. Lowered letter by letter it would be σασ and sort after σας,
  // since ς comes before σ in code point order. The same order puts Éclair, lowered to éclair,
  // behind gamma instead of next to eclair.
  std::vector<std::string> kinds = {"gamma", "Alpha", "beta", "ΣΑΣ", "σας", "Éclair", "eclair"};
  tree::sort_kinds_case_insensitive(kinds);
  EXPECT_EQ(kinds, (std::vector<std::string>{"Alpha", "beta", "eclair", "gamma", "Éclair", "ΣΑΣ", "σας"}));
}

// x belongs to n2 by its __namespace and to n1 by its parent, so it is listed under both, with
// namespace n2 each time, but the workspace counts it once: x and y make 2. Namespaces come by
// label, so n2 (A-space) precedes n1 (b-space). Task and task differ only in case and stay
// separate groups.
TEST(NamespaceView, ObjectUnderNamespaceByParentAppearsInBoth) {
  db::IndexDb index = index_of(list_of(R"([
    {"__id":"w","__kind":"__Workspace","__label":"W","__file":"readme.zym.md"},
    {"__id":"n1","__kind":"__Namespace","__label":"b-space","__workspace":"w"},
    {"__id":"n2","__kind":"__Namespace","__label":"A-space","__workspace":"w"},
    {"__id":"x","__kind":"Task","__label":"X","__parent":"[[#n1]]","__namespace":"n2","__workspace":"w",
     "__file":"f.zym.md","__line":2,"__level":1},
    {"__id":"y","__kind":"task","__namespace":"n2","__workspace":"w","__file":"e.zym.md","__line":9,"__level":1}
  ])"));
  ::testing::internal::CaptureStderr();
  Json result = tree::build_tree_by_namespace(index);
  ::testing::internal::GetCapturedStderr();
  const Json& entry = result["workspaces"][0];
  EXPECT_EQ(entry["count"], 2);
  EXPECT_EQ(entry["kindGroups"], Json::array());
  EXPECT_EQ(
      zymc::json::dump(entry["namespaces"], false),
      R"([{"id":"n2","label":"A-space","file":"","line":1,"kindGroups":[)"
      R"({"kind":"Task","label":"Task","count":1,"objects":[)"
      R"({"id":"x","kind":"Task","label":"X","level":1,"file":"f.zym.md","line":2,"workspace":"w","namespace":"n2","children":[]}]},)"
      R"({"kind":"task","label":"task","count":1,"objects":[)"
      R"({"id":"y","kind":"task","label":"y","level":1,"file":"e.zym.md","line":9,"workspace":"w","namespace":"n2","children":[]}]}]},)"
      R"({"id":"n1","label":"b-space","file":"","line":1,"kindGroups":[)"
      R"({"kind":"Task","label":"Task","count":1,"objects":[)"
      R"({"id":"x","kind":"Task","label":"X","level":1,"file":"f.zym.md","line":2,"workspace":"w","namespace":"n2","children":[]}]}]}])");
}

}  // namespace
