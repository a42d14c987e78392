// `zymc workspace parse` from end to end: the workspace JSON with its index and errors.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/e2e_support.hpp"

namespace zymc::e2e {
namespace {

namespace fs = std::filesystem;
using testing::fixture_path;
using testing::run_zymc;

// The whole output with each object cut down to the keys that the loader decides, so that
// the comparison does not depend on the parser's own keys.
std::string loader_view(const std::string& out) {
  Json doc = json_of(out);
  Json objects = Json::array();
  // Each object becomes a fixed row of six cells. A key the object lacks is written as "-", which
  // keeps "absent" apart from null or an empty string: the row of a workspace object ends in
  // "-","-" because it carries neither __workspace nor __namespace.
  for (const Json& o : doc["objects"]) {
    Json row = Json::array();
    for (const char* key : {"__id", "__kind", "__file", "__line", "__workspace", "__namespace"}) {
      row.push_back(o.contains(key) ? o[key] : Json("-"));
    }
    objects.push_back(row);
  }
  // Assigning to the existing key leaves it in its place between "files" and "index", so the dump
  // still checks the order of the top-level keys as well as the root, workspaces, index and errors
  // in full.
  doc["objects"] = objects;
  return json::dump(doc, false);
}

// The two workspaces are named in reverse alphabetical order on purpose: files, objects and index
// entries must follow the command line, while the workspace list must not.
TEST(WorkspaceParse, WithCompositionWholeResult) {
  const std::string a = fixture_path("workspace/loose/ws_a");
  const std::string b = fixture_path("workspace/loose/ws_b");
  auto r = run_zymc({"workspace", "parse", "--with", b, "--with", a});
  // The broken link found here does not change the status: parse reports errors inside its JSON
  // and ends with 0, where validate ends with 1 for the same two workspaces.
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // The raw text is checked here because loader_view parses and reprints it compactly, which loses
  // the two-space layout. With a start position of 0, rfind can match nowhere but at the front, so
  // 0 means "starts with".
  EXPECT_EQ(r.out.rfind("{\n  \"root\": null,\n  \"workspaces\": [\n    {\n", 0), 0u);
  EXPECT_TRUE(ends_with(r.out, "\n}\n"));
  // beta was named first, so its files and objects come first; the workspace list is
  // sorted by prefix.
  const std::string expected =
      R"({"root":null,"workspaces":[{"id":"alpha","root":")" + a + R"(","path":"alpha"},)"
      R"({"id":"beta","root":")" + b + R"(","path":"beta"}],)"
      R"("files":["beta/readme.zym.md","beta/things.zym.md","alpha/readme.zym.md","alpha/items.zym.md"],)"
      R"("objects":[["beta","__Workspace","beta/readme.zym.md",1,"-","-"],["b1","Thing","beta/things.zym.md",1,"beta","-"],)"
      R"(["alpha","__Workspace","alpha/readme.zym.md",1,"-","-"],["a1","Thing","alpha/items.zym.md",1,"alpha","-"]],)"
      R"("index":{"by_global_id":{":__Workspace:beta":"beta",":Thing:b1":"b1",":__Workspace:alpha":"alpha",":Thing:a1":"a1"},)"
      R"("by_kind":{"__Workspace":["beta","alpha"],"Thing":["b1","a1"]},)"
      R"("by_file":{"beta/readme.zym.md":["beta"],"beta/things.zym.md":["b1"],"alpha/readme.zym.md":["alpha"],"alpha/items.zym.md":["a1"]}},)"
      R"("errors":[{"type":"broken_link","message":"Object 'a1' not found","file":"beta/things.zym.md","line":3,)"
      R"("objectId":"b1","reference":"[[a1]]","severity":"error"}]})";
  // The single error shows that composing does not merge the id spaces: a1 is loaded and stands in
  // by_global_id, yet the bare [[a1]] in beta is still reported as not found.
  EXPECT_EQ(loader_view(r.out), expected);
}

// A single workspace named by its path. Its paths carry no workspace prefix, unlike the
// composition above, and its own "path" is the empty string.
TEST(WorkspaceParse, ProjectIndexAndErrorsOmitAbsentKeys) {
  const std::string root = fixture_path("workspace/project");
  auto r = run_zymc({"workspace", "parse", root});
  ASSERT_EQ(r.status, 0) << r.err;
  Json doc = json_of(r.out);
  EXPECT_EQ(doc["root"], root);
  EXPECT_EQ(json::dump(doc["workspaces"], false), R"([{"id":"proj","root":")" + root + R"(","path":""}])");
  // The array is compared as text, so order counts: in each folder the readme comes first, then
  // the folder's other files by name, and the root's own files stand before those of api and
  // billing.
  EXPECT_EQ(json::dump(doc["files"], false),
            R"(["readme.zym.md","keep.tmp.zym.md","notes.zym.md","people.zym.md","reports.zym.md","tasks.zym.md",)"
            R"("team.zym.md","api/readme.zym.md","api/endpoints.zym.md","billing/readme.zym.md","billing/items.zym.md"])");
  const Json& index = doc["index"];
  // The key is namespace, kind and id joined by colons, so the two objects called "item" keep
  // separate entries. An object without a namespace has a key that begins with a colon, as in
  // ":User:bob".
  EXPECT_EQ(index["by_global_id"]["api:Resource:item"], "item");
  EXPECT_EQ(index["by_global_id"]["billing:Resource:item"], "item");
  EXPECT_EQ(index["by_global_id"][":User:bob"], "bob");
  // These lists hold bare ids and keep repeats: bob stands twice, so an id taken from here does
  // not by itself name one object.
  EXPECT_EQ(json::dump(index["by_kind"]["User"], false), R"(["alice","bob","bob"])");
  EXPECT_EQ(json::dump(index["by_file"]["api/endpoints.zym.md"], false), R"(["get_user","item"])");
  // The nested workspace's record has no reference or candidates: those keys are left out.
  EXPECT_EQ(json::dump(doc["errors"][0], false),
            R"({"type":"nested_workspace","message":"Nested workspace 'sub' inside this workspace: its files are )"
            R"(excluded from this graph. Validate both together: --with <root> --with <root>/sub",)"
            R"("file":"sub/readme.zym.md","line":1,"objectId":"sub","severity":"error"})");
  // Objects of the ignored drafts and of the nested workspace are not loaded.
  for (const Json& o : doc["objects"]) {
    EXPECT_NE(o["__id"], "draft");
    EXPECT_NE(o["__id"], "inner");
    EXPECT_NE(o["__id"], "old");
  }
}

// The directory is no workspace itself but holds two. Paths start with the folder name (ws_a), not
// with the workspace id (alpha) that --with puts there.
TEST(WorkspaceParse, LoosePathIsComposedBelowTheDirectory) {
  const std::string loose = fixture_path("workspace/loose");
  auto r = run_zymc({"workspace", "parse", loose, "-f", "minimal"});
  ASSERT_EQ(r.status, 0) << r.err;
  Json doc = json_of(r.out);
  EXPECT_EQ(doc["root"], loose);
  // The workspaces' files come first and the directory's own notes.zym.md last, the reverse of the
  // order inside one workspace, where a folder's own files precede its sub-folders.
  EXPECT_EQ(json::dump(doc["files"], false),
            R"(["ws_a/readme.zym.md","ws_a/items.zym.md","ws_b/readme.zym.md","ws_b/things.zym.md","notes.zym.md"])");
  EXPECT_EQ(doc["workspaces"][0]["path"], "ws_a");
  EXPECT_EQ(doc["workspaces"][1]["path"], "ws_b");
}

// Both arguments name the same directory, and it is refused all the same: the rule is about the
// form of the command, not about whether the two agree.
TEST(WorkspaceParse, PathWithWithIsRefused) {
  auto r = run_zymc({"workspace", "parse", ".", "-w", "."});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "error: a positional PATH and --with are mutually exclusive; pass every workspace as --with\n");
}

}  // namespace
}  // namespace zymc::e2e
