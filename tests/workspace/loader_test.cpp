// Loading workspace roots, plain directories and compositions.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "refs/object_keys.hpp"
#include "workspace/composition.hpp"
#include "workspace/loaders.hpp"
#include "workspace/paths.hpp"
#include "workspace/root_loader.hpp"
#include "support/own_threads.hpp"
#include "support/temp_dir.hpp"

namespace zymc::workspace {
namespace {

namespace fs = std::filesystem;
using parser::OutputFormat;

std::vector<std::string> types_of(const std::vector<workspace::WorkspaceError>& errors) {
  std::vector<std::string> out;
  for (const auto& e : errors) out.push_back(e.type);
  return out;
}

const Json* object_with_id(const std::vector<Json>& objects, const std::string& id) {
  for (const Json& o : objects) {
    if (refs::text_field(o, "__id") == id) return &o;
  }
  return nullptr;
}

// The `__id` of every object, in order.
std::vector<std::string> ids_of(const std::vector<Json>& objects) {
  std::vector<std::string> out;
  for (const Json& o : objects) out.push_back(o.value("__id", std::string("?")));
  return out;
}

// The errors of a load as `workspace validate` prints them, one text each.
std::vector<std::string> error_texts(const LoadedWorkspace& ws) {
  std::vector<std::string> out;
  for (const auto& e : ws.errors)
    out.push_back(json::dump(workspace::workspace_error_json(e, workspace::AbsentFields::WriteNull), false));
  return out;
}

class Loader : public testing::TempDirTest {};

TEST_F(Loader, FilesComeInWorkspaceOrderWithNamespacesAndWorkspaceKeys) {
  write("readme.zym.md", "# P [[proj: __Workspace]]\n");
  write("b.zym.md", "# B [[b1: Thing]]\n");
  write("a.zym.md", "# A [[a1: Thing]]\n");
  write("x/c.zym.md", "# C [[c1: Thing]]\n");
  write("x/readme.zym.md", "# X [[xs: __Namespace]]\n");
  write("x/deep/y.zym.md", "# Y [[y1: Thing]]\n\n- up: [[#c1]]\n");
  write("a-b/d.zym.md", "# D [[d1: Thing]]\n");
  write("notes.zym.MD", "# ignored by name\n");

  LoadedWorkspace ws = load_workspace_root(path(), OutputFormat::Minimal);
  EXPECT_EQ(ws.files, (std::vector<std::string>{"readme.zym.md", "a.zym.md", "b.zym.md", "a-b/d.zym.md",
                                                "x/readme.zym.md", "x/c.zym.md", "x/deep/y.zym.md"}));
  EXPECT_EQ(ws.workspace_id, "proj");
  ASSERT_EQ(ws.workspaces.size(), 1u);
  EXPECT_EQ(ws.workspaces[0].root, path_to_slash_string(fs::canonical(path())));
  EXPECT_EQ(ws.workspaces[0].path, "");
  EXPECT_TRUE(ws.errors.empty());

  const Json* proj = object_with_id(ws.objects, "proj");
  ASSERT_NE(proj, nullptr);
  EXPECT_FALSE(proj->contains("__workspace"));
  EXPECT_FALSE(proj->contains("__namespace"));
  EXPECT_EQ((*proj)["__file"], "readme.zym.md");
  const Json* xs = object_with_id(ws.objects, "xs");
  ASSERT_NE(xs, nullptr);
  EXPECT_EQ((*xs)["__workspace"], "proj");
  EXPECT_FALSE(xs->contains("__namespace"));
  const Json* y1 = object_with_id(ws.objects, "y1");
  ASSERT_NE(y1, nullptr);
  EXPECT_EQ((*y1)["__namespace"], "xs");
  EXPECT_EQ((*y1)["__file"], "x/deep/y.zym.md");
  EXPECT_EQ((*y1)["__line"], 1);
  EXPECT_TRUE(y1->contains("__references")) << "workspace files are parsed in the full format";
  const Json* a1 = object_with_id(ws.objects, "a1");
  ASSERT_NE(a1, nullptr);
  EXPECT_EQ((*a1)["__workspace"], "proj");
  EXPECT_FALSE(a1->contains("__namespace"));
}

TEST_F(Loader, ImplicitWorkspaceTakesTheFolderName) {
  fs::create_directories(path("proj"));
  write("proj/a.zym.md", "# A [[a1: Thing]]\n\n- x: 1\n");
  LoadedWorkspace ws = load_workspace_root(path("proj"), OutputFormat::Standard);
  EXPECT_EQ(ws.workspace_id, "proj");
  ASSERT_EQ(ws.workspaces.size(), 1u);
  ASSERT_FALSE(ws.objects.empty());
  EXPECT_EQ(json::dump(ws.objects[0], false),
            R"({"__id":"proj","__kind":"__Workspace","__file":"","__line":1,"name":"proj"})");
  for (std::size_t i = 1; i < ws.objects.size(); ++i) {
    auto& map = ws.objects[i].get_ref<const Json::object_t&>();
    EXPECT_EQ(map.back().first, "__workspace");
    EXPECT_EQ(map.back().second, "proj");
  }
}

TEST_F(Loader, MisplacedWorkspacePreventsTheImplicitOneAndLeavesTheObjects) {
  write("notes.zym.md", "# Intro\n\n# Stray [[w: __Workspace]]\n");
  LoadedWorkspace ws = load_workspace_root(path(), OutputFormat::Standard);
  ASSERT_EQ(types_of(ws.errors), std::vector<std::string>{"workspace_in_wrong_file"});
  EXPECT_EQ(ws.errors[0].message, "Workspace 'w' must be defined in readme.zym.md, not in 'notes.zym.md'.");
  EXPECT_EQ(ws.errors[0].line, 3u);
  EXPECT_FALSE(ws.workspace_id.has_value());
  EXPECT_EQ(object_with_id(ws.objects, "w"), nullptr);
}

TEST_F(Loader, NestedWorkspaceFilesAreExcludedAndReported) {
  write("readme.zym.md", "# P [[proj: __Workspace]]\n");
  write("sub/readme.zym.md", "intro\n\n# S [[sub: __Workspace]]\n");
  write("sub/x.zym.md", "# X [[x1: Thing]]\n");
  LoadedWorkspace ws = load_workspace_root(path(), OutputFormat::Standard);
  EXPECT_EQ(ws.files, std::vector<std::string>{"readme.zym.md"});
  ASSERT_EQ(types_of(ws.errors), std::vector<std::string>{"nested_workspace"});
  EXPECT_EQ(ws.errors[0].message,
            "Nested workspace 'sub' inside this workspace: its files are excluded from this graph. "
            "Validate both together: --with <root> --with <root>/sub");
  EXPECT_EQ(ws.errors[0].file, "sub/readme.zym.md");
  EXPECT_EQ(ws.errors[0].line, 3u);
}

TEST_F(Loader, IgnoredAndUnreadableFiles) {
  write("readme.zym.md", "# P [[proj: __Workspace]]\n");
  write(".zymcignore", "drafts/\n");
  write("drafts/d.zym.md", "# D [[d1: Thing]]\n");
  write("bad.zym.md", "# B \xff\n");
  LoadedWorkspace ws = load_workspace_root(path(), OutputFormat::Standard);
  EXPECT_EQ(ws.files, (std::vector<std::string>{"readme.zym.md", "bad.zym.md"}));
  EXPECT_EQ(ids_of(ws.objects).size(), object_with_id(ws.objects, "proj") ? ws.objects.size() : 0u);
  // The file that could not be loaded is reported, not passed over in silence.
  EXPECT_EQ(types_of(ws.errors), (std::vector<std::string>{"invalid_utf8"}));
}

// Files a load cannot take are each reported by an error record, wherever they lie: in a
// workspace root, or loose beside the workspaces of a folder. A name that is not UTF-8
// text cannot be named in the result (its bytes show as U+FFFD); a pipe or a directory of
// a ZYM.md name is still passed over without a word.
TEST_F(Loader, FilesThatCannotBeLoadedAreReported) {
  struct Case {
    std::string name;
    std::string file;  // below the workspace root "ws" or the folder
    std::string bytes;
    std::vector<std::string> types;
    std::vector<std::string> files;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"a name that is not UTF-8", "caf\xe9.zym.md", "# Cafe [[cafe: T]]\n", {"invalid_file_name"}, {"caf\uFFFD.zym.md"},
       "File name is not valid UTF-8: 'caf\uFFFD.zym.md' was not loaded; rename the file"},
      {"a folder name that is not UTF-8", "d\xff/x.zym.md", "# X [[x: T]]\n", {"invalid_file_name"},
       {"d\uFFFD/x.zym.md"}, "File name is not valid UTF-8: 'd\uFFFD/x.zym.md' was not loaded; rename the file"},
      {"content that is not UTF-8", "latin1.zym.md", "# Caf\xe9 [[c1: T]]\n", {"invalid_utf8"}, {"latin1.zym.md"},
       "File 'latin1.zym.md' is not valid UTF-8 text: it was not loaded"},
      {"a folder of a ZYM.md name", "dir.zym.md/notes.txt", "x", {}, {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const testing::TempDir temp;
    temp.write("ws/readme.zym.md", "# P [[proj: __Workspace]]\n");
    temp.write("ws/" + c.file, c.bytes);
    temp.write("loose/" + c.file, c.bytes);
    temp.write("loose/w/readme.zym.md", "# W [[w: __Workspace]]\n");
    for (const fs::path& dir : {temp.path("ws"), temp.path("loose")}) {
      const LoadedWorkspace ws = load_workspace_dir(dir, LoadOptions(OutputFormat::Full));
      EXPECT_EQ(types_of(ws.errors), c.types) << dir;
      std::vector<std::string> files;
      for (const WorkspaceError& e : ws.errors) files.push_back(e.file.value_or(""));
      EXPECT_EQ(files, c.files) << dir;
      if (!c.message.empty() && !ws.errors.empty()) {
        EXPECT_EQ(ws.errors.front().message, c.message) << dir;
      }
    }
  }
  ASSERT_EQ(::mkfifo(path("pipe.zym.md").c_str(), 0600), 0);
  write("readme.zym.md", "# P [[proj: __Workspace]]\n");
  EXPECT_TRUE(load_workspace_root(path(), OutputFormat::Standard).errors.empty());
}

TEST_F(Loader, SymlinkedFileLeadingOutsideTheRootIsNotRead) {
  write("outside/secret.zym.md", "# Secret [[secret: Thing]]\n");
  write("ws/readme.zym.md", "# P [[proj: __Workspace]]\n");
  write("ws/real.zym.md", "# Real [[real: Thing]]\n");
  fs::create_symlink(path("outside/secret.zym.md"), path("ws/link.zym.md"));
  fs::create_symlink(path("ws/real.zym.md"), path("ws/inner_link.zym.md"));
  fs::create_directory_symlink(path("outside"), path("ws/outdir.zym.md.d"));

  ::testing::internal::CaptureStderr();
  LoadedWorkspace ws = load_workspace_root(path("ws"), OutputFormat::Standard);
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(ws.files, (std::vector<std::string>{"readme.zym.md", "inner_link.zym.md", "real.zym.md"}));
  EXPECT_EQ(object_with_id(ws.objects, "secret"), nullptr);
  EXPECT_NE(err.find("warning: skipping '"), std::string::npos) << err;
  EXPECT_NE(err.find("link.zym.md': symbolic link to a file outside the workspace root"), std::string::npos) << err;
}

TEST_F(Loader, ManyFilesLoadInTheSameOrderAsOneByOne) {
  write("readme.zym.md", "# P [[proj: __Workspace]]\n");
  std::vector<std::string> expected = {"proj"};
  for (int i = 0; i < 200; ++i) {
    std::string n = std::to_string(1000 + i);
    write("d" + std::to_string(i % 7) + "/f" + n + ".zym.md", "# T [[t" + n + ": Thing]]\n\n- next: [[#t" + n + "]]\n");
  }
  LoadedWorkspace ws = load_workspace_root(path(), OutputFormat::Standard);
  ASSERT_EQ(ws.files.size(), 201u);
  EXPECT_TRUE(std::is_sorted(ws.files.begin(), ws.files.end(),
                             [](const auto& a, const auto& b) { return workspace_path_less(a, b); }));
  std::vector<std::string> files_of_objects;
  for (const Json& o : ws.objects) files_of_objects.push_back(std::string(refs::text_field(o, "__file")));
  EXPECT_TRUE(std::is_sorted(files_of_objects.begin(), files_of_objects.end(),
                             [](const auto& a, const auto& b) { return workspace_path_less(a, b); }));
  EXPECT_TRUE(ws.errors.empty());
}

// The checks that run after the parse, over a workspace with more files than the pool
// has threads: parse errors keep file order, duplicates across files are found, and
// broken references (CRLF line ends included) come in file order with their lines.
TEST_F(Loader, ChecksAfterTheParseKeepFileOrderAndLineContext) {
  write("readme.zym.md", "# P [[proj: __Workspace]]\n");
  for (int i = 0; i < 40; ++i) {
    const std::string n = std::to_string(100 + i);
    std::string text = "# T [[t" + n + ": Thing]]\r\n\r\n- a: plain\r\n- b: [[#lost" + n + "]]\r\n";
    if (i % 10 == 3) text += "\n# Again [[d" + n + ": Thing]]\n\n# Again [[d" + n + ": Thing]]\n";
    write("f" + n + ".zym.md", text);
  }
  write("x/one.zym.md", "# X [[shared: Thing]]\n");
  write("y/two.zym.md", "# Y [[shared: Thing]]\n");
  LoadedWorkspace ws = load_workspace_root(path(), OutputFormat::Standard);
  std::vector<std::string> broken_refs;
  std::vector<std::string> parse_error_files;
  std::vector<std::string> duplicates;
  for (const auto& e : ws.errors) {
    if (e.type == "broken_link") {
      broken_refs.push_back(e.reference.value_or("") + "@" + std::to_string(e.line.value_or(0)));
    } else if (e.type == "duplicate_id" && !e.candidates.empty()) {
      duplicates.push_back(e.file.value_or("") + ":" + e.object_id.value_or(""));
    } else if (e.type == "duplicate_id") {
      parse_error_files.push_back(e.file.value_or(""));
    }
  }
  ASSERT_EQ(broken_refs.size(), 40u);
  for (int i = 0; i < 40; ++i) EXPECT_EQ(broken_refs[i], "[[lost" + std::to_string(100 + i) + "]]@4");
  EXPECT_EQ(parse_error_files,
            (std::vector<std::string>{"f103.zym.md", "f113.zym.md", "f123.zym.md", "f133.zym.md"}));
  EXPECT_EQ(duplicates, std::vector<std::string>{"y/two.zym.md:shared"});

  // Lean (as validation and queries load): the same errors, and the same objects, keys in
  // the same order (the index writes the fields in it), without the maps that neither the
  // checks nor the index read.
  LoadOptions lean_options(OutputFormat::Standard);
  lean_options.lean = true;
  LoadedWorkspace lean = load_workspace_root(path(), lean_options);
  ASSERT_EQ(lean.errors.size(), ws.errors.size());
  for (std::size_t i = 0; i < ws.errors.size(); ++i) {
    EXPECT_EQ(lean.errors[i].type, ws.errors[i].type);
    EXPECT_EQ(lean.errors[i].message, ws.errors[i].message);
    EXPECT_EQ(lean.errors[i].line, ws.errors[i].line);
  }
  ASSERT_EQ(lean.objects.size(), ws.objects.size());
  std::size_t dropped = 0;
  for (std::size_t i = 0; i < ws.objects.size(); ++i) {
    Json expected = ws.objects[i];
    for (const char* key : {"__positions", "__comments", "__types", "__syntax", "__labels"})
      if (json::erase_key_ordered(expected, key)) ++dropped;
    EXPECT_EQ(lean.objects[i], expected);
  }
  EXPECT_EQ(dropped, 80u);  // a position map and a type map for each of the 40 things
}

// Loaded lean, objects with prose, heading fields and references found only by the
// rescan of a text field give the same errors as a full load.
// Lone carriage returns end lines for the inline-code test as they do for the parser's
// line numbers: the reference in code on line 3 is not reported, the one on line 4 is.
TEST_F(Loader, LoneCarriageReturnsNumberLinesAsTheParserDoes) {
  write("lone.zym.md", "# L [[lone: Thing]]\r\r- a: `[[#incode]]`\r- b: [[#lostlone]]\r");
  LoadedWorkspace ws = load_workspace_root(path(), OutputFormat::Standard);
  std::vector<std::string> broken_refs;
  for (const auto& e : ws.errors) {
    if (e.type == "broken_link") broken_refs.push_back(e.reference.value_or("") + "@" + std::to_string(e.line.value_or(0)));
  }
  EXPECT_EQ(broken_refs, std::vector<std::string>{"[[lostlone]]@4"});
}

TEST_F(Loader, LeanLoadGivesTheSameErrors) {
  write("readme.zym.md", "# P [[proj: __Workspace]]\n");
  write("a.zym.md",
        "# N [[n: Note]]\n\nProse about [[#missing_in_prose]] and `[[#in_code]]`.\n\n- k: [[#t]]\n\n"
        "## Body [[body: text]]\nText [[#missing_in_text]].\n\n## [[cfg: yaml]]\n```yaml\na: 1\n```\n\n"
        "# T [[t: Thing]]\n- x: 1_000\n");
  write("b.zym.md", "# N again [[n: Note]]\n- r: [[#n]]\n");
  // Field references whose owner lies in another file: one names an object and a field at
  // once, one a field that is missing, one a field alone.
  write("c.zym.md", "# S [[s: Thing]]\n- r: [[#node.role]]\n- m: [[#node.gone]]\n- t: [[#node.tag]]\n");
  write("d.zym.md", "# Node [[node: Thing]]\n- role: admin\n- tag: x\n");
  write("e.zym.md", "# Role [[node.role: Thing]]\n");
  // A workspace declared outside the readme is dropped with its references; those of the
  // objects after it stay theirs.
  write("f.zym.md", "# W [[elsewhere: __Workspace]]\n- r: [[#gone_w]]\n\n# After [[after: Thing]]\n- r: [[#gone_after]]\n");
  // Errors that name the file of an object: a dot id whose parent is missing, and a
  // duplicate id in a folder.
  write("g/h.zym.md", "# Kid [[ghost.kid: Thing]]\n\n# Again [[t: Thing]]\n");
  LoadedWorkspace full = load_workspace_root(path(), OutputFormat::Standard);
  LoadOptions lean_options(OutputFormat::Standard);
  lean_options.lean = true;
  LoadedWorkspace lean = load_workspace_root(path(), lean_options);
  // Only the errors read: the objects keep only what the checks read.
  LoadOptions checks_options = lean_options;
  checks_options.checks_only = true;
  LoadedWorkspace checked = load_workspace_root(path(), checks_options);
  const auto texts = error_texts;
  EXPECT_EQ(texts(lean), texts(full));
  EXPECT_EQ(texts(checked), texts(full));
  EXPECT_GE(full.errors.size(), 6u);
  const std::vector<std::string> types = types_of(full.errors);
  EXPECT_EQ(std::count(types.begin(), types.end(), "ambiguous_field_reference"), 1);
  EXPECT_EQ(std::count(types.begin(), types.end(), "broken_parent"), 1);
  EXPECT_EQ(std::count(types.begin(), types.end(), "duplicate_id"), 2);
  const Json* note = object_with_id(lean.objects, "n");
  ASSERT_NE(note, nullptr);
  for (const char* key : {"__positions", "__comments", "__types", "__syntax", "__labels"})
    EXPECT_FALSE(note->contains(key)) << key;
  EXPECT_TRUE(note->contains("__references"));
  const Json* checked_note = object_with_id(checked.objects, "t");
  ASSERT_NE(checked_note, nullptr);
  EXPECT_FALSE(checked_note->contains("x"));
  EXPECT_FALSE(checked_note->contains("__file"));  // held once for the file
  EXPECT_EQ((*object_with_id(checked.objects, "node"))["role"], "admin");  // a field reference names it
  EXPECT_FALSE(object_with_id(checked.objects, "s")->contains("__references"));  // kept apart
}

// Served (as the language server loads): the same objects, keys in the same order, less
// exactly the maps that the server's index never reads and all but the targets of the
// reference records; the same errors as a load that does not search for more.
TEST_F(Loader, ServedLoadLeavesOutWhatTheServerNeverReads) {
  write("readme.zym.md", "# P [[proj: __Workspace]]\n");
  write("a.zym.md",
        "<!-- about the file -->\n\n# Note *one* [[n: Note]]\n\n<!-- about n -->\n\n- k: [[#t]]\n- n: 1_000\n\n"
        "## Body [[body: text]]\nText [[#missing]].\n\n## [[cfg: yaml]]\n```yaml\na: 1\n```\n\n"
        "## Rows [[rows: table]]\n\n| id | size |\n|---|---|\n| r1 | *2* |\n\n"
        "# T [[t: Thing]]\n\n### Items\n\n#### One\n\n- x: 1\n\n### Empty\n\n- bad line\n");
  write("c.zym.md", "Prose with code.\n\n```js\nx = 1\n```\n\n# C [[c]]\n");
  write("b.zym.md", "# N again [[n: Note]]\n- r: [[#n]]\n\n# W [[elsewhere: __Workspace]]\n");
  LoadOptions full_options(OutputFormat::Full);
  full_options.errors_unread = true;
  const LoadedWorkspace full = load_workspace_root(path(), full_options);
  LoadOptions served_options(OutputFormat::Full);
  served_options.served = true;
  const LoadedWorkspace served = load_workspace_root(path(), served_options);

  const auto texts = error_texts;
  EXPECT_EQ(texts(served), texts(full));
  EXPECT_EQ(served.files, full.files);

  const std::vector<std::string> left_out = {
      "__comments",      "__labels",       "__heading_source", "__heading_sources", "__cell_sources",
      "__column_sources", "__code_fences", "__array_kinds",    "__annotated_types", "__has_explicit_id",
      "__container",     "__is_array_element", "__value_sources"};
  std::map<std::string, int> dropped;
  ASSERT_EQ(served.objects.size(), full.objects.size());
  for (std::size_t i = 0; i < full.objects.size(); ++i) {
    Json expected = full.objects[i];
    for (const std::string& key : left_out) {
      if (json::erase_key_ordered(expected, key)) ++dropped[key];
    }
    if (expected.contains("__references")) {
      for (Json& record : expected["__references"]) record = Json{{"target", record["target"]}};
    }
    EXPECT_EQ(served.objects[i], expected) << i;
  }
  // The fixture holds each kind of map that is left out, and what the server reads stays.
  for (const char* key : {"__comments", "__labels", "__heading_source", "__code_fences", "__container"}) {
    EXPECT_GT(dropped[key], 0) << key;
  }
  const Json* note = object_with_id(served.objects, "n");
  ASSERT_NE(note, nullptr);
  for (const char* key : {"__types", "__syntax", "__positions", "__references", "__label", "__level", "__line"}) {
    EXPECT_TRUE(note->contains(key)) << key;
  }
  EXPECT_EQ((*note)["__references"], Json::parse(R"([{"target": "#t"}, {"target": "#missing"}])"));
  EXPECT_FALSE(texts(served).empty());  // the misplaced workspace
}

// A served load that hands each file's objects to the caller as it finishes them hands
// over, file by file, exactly the objects a served load lists (the implicit workspace's
// own object aside, which it still lists), alone and side by side, whether the objects
// are handed over as each file is finished or, when some may be dot-id children, once
// every file is linked. Each file but the readmes is finished in the job that parsed it
// with what the load guesses the workspace decides about it (the readmes' workspace and
// namespaces, block ids that collide with none, the implicit workspace key when no readme
// declares a workspace): where the guess was wrong, the file is handed over again, and
// the last objects handed over are still those listed.
TEST_F(Loader, ServedLoadHandsOverEachFileAsListed) {
  struct Case {
    std::string name;
    bool implicit = false;  // the load lists the implicit workspace's object
    std::map<std::string, std::string> files;
    bool again = false;  // some file is handed over twice
  };
  const std::vector<Case> cases = {
      {"declared, with namespaces and block ids",
       false,
       {{"readme.zym.md", "# P [[proj: __Workspace]]\n"},
        {"x/readme.zym.md", "# X [[xs: __Namespace]]\n"},
        {"a.zym.md", "Prose first.\n\n# A [[a1: Thing]]\n\n- up: [[#c1]]\n\n## Body [[body: text]]\nText.\n"},
        {"x/c.zym.md", "# C [[c1: Thing]]\n\n- k: 1\n\nMore prose.\n"},
        {"x/empty.zym.md", ""},
        {"b.zym.md", "# W [[elsewhere: __Workspace]]\n# B [[b1: Thing]]\n"}}},
      {"implicit",
       true,
       {{"a.zym.md", "# A [[a1: Thing]]\n\n- k: [[#b1]]\n"}, {"d/b.zym.md", "# B [[b1: Thing]]\n"}}},
      {"dot-id children",
       false,
       {{"readme.zym.md", "# P [[proj: __Workspace]]\n"},
        {"a.zym.md", "# A [[team: Thing]]\n\n## Bob [[team.bob]]\n\n- age: 3\n"},
        {"b.zym.md", "# Orphan [[none.kid]]\n\n# Kid [[team.kid]]\n"}}},
      {"a block id taken by another file's object",
       true,
       {{"a.zym.md", "Prose first.\n\n# A [[a1: Thing]]\n\nMore prose.\n"},
        {"b.zym.md", "# B [[doc_a: Thing]]\n\n- x: [[#text_a_1]]\n"}},
       true},
      {"two files of one block key",
       true,
       {{"a/b.zym.md", "Prose.\n\n# X [[x1: Thing]]\n"}, {"a_b.zym.md", "Prose.\n\n# Y [[y1: Thing]]\n"}},
       true},
      {"a readme's block key taken first",
       false,
       {{"readme.zym.md", "Intro.\n\n# P [[proj: __Workspace]]\n"},
        {"readme_.zym.md", "Prose.\n\n# R [[r1: Thing]]\n\nMore.\n"},
        {"d.zym.md", "Prose.\n\n# D [[d1: Thing]]\n"}},
       true},
      {"a block id taken in another namespace only",
       false,
       {{"readme.zym.md", "# P [[proj: __Workspace]]\n"},
        {"x/readme.zym.md", "Intro.\n\n# X [[xs: __Namespace]]\n"},
        {"a.zym.md", "Prose.\n\n# A [[a1: Thing]]\n"},
        {"x/b.zym.md", "# B [[doc_a: Thing]]\n"},
        {"x/y/a.zym.md", "Prose.\n\n# C [[c1: Thing]]\n"}}},
      {"a workspace declared outside a readme, none in one",
       false,
       {{"a.zym.md", "# W [[w: __Workspace]]\n# A [[a1: Thing]]\n"}, {"b.zym.md", "Prose.\n\n# B [[b1: Thing]]\n"}},
       true},
      {"dot-id children of objects in files finished as parsed",
       true,
       {{"c.zym.md", "Prose.\n\n# C [[c1: Thing]]\n"},
        {"d.zym.md", "# K [[doc_c.kid]]\n\n# T [[c1.t]]\n\n# O [[none.o]]\n"}}},
  };
  const refs::ParallelFor threaded = testing::own_threads_runner(3);
  for (const Case& c : cases) {
    const std::string root = "case" + std::to_string(&c - cases.data());
    for (const auto& [file, text] : c.files) write(root + "/" + file, text);
    for (const refs::ParallelFor* parallel : {static_cast<const refs::ParallelFor*>(nullptr), &threaded}) {
      const std::string label = c.name + (parallel != nullptr ? ", side by side" : ", alone");
      LoadOptions options(OutputFormat::Full);
      options.served = true;
      options.parallel = parallel;
      const LoadedWorkspace listed = load_workspace_root(path(root), options);

      std::mutex mutex;
      std::map<std::size_t, std::vector<Json>> handed;
      std::size_t calls = 0;
      const FileObjectsTaker take = [&](std::size_t file, std::vector<Json>& objects) {
        std::lock_guard lock(mutex);
        ++calls;
        handed[file] = std::move(objects);  // a later hand-over replaces an earlier one
      };
      options.take_files = &take;
      const LoadedWorkspace handing = load_workspace_root(path(root), options);

      EXPECT_EQ(handing.files, listed.files) << label;
      EXPECT_EQ(error_texts(handing), error_texts(listed)) << label;
      EXPECT_EQ(handing.workspace_id, listed.workspace_id) << label;
      EXPECT_EQ(calls > handed.size(), c.again) << label;  // else each file once
      std::vector<Json> joined = handing.objects;
      for (auto& [file, objects] : handed) {
        ASSERT_LT(file, handing.files.size()) << label;
        EXPECT_FALSE(objects.empty()) << label;
        for (Json& o : objects) {
          EXPECT_EQ(o["__file"], handing.files[file]) << label;
          joined.push_back(std::move(o));
        }
      }
      EXPECT_EQ(joined, listed.objects) << label;
      EXPECT_EQ(handing.objects.size(), c.implicit ? 1U : 0U) << label;
    }
  }
}

TEST_F(Loader, EmptyOrMissingRoot) {
  for (const fs::path& p : {path(), path("missing")}) {
    LoadedWorkspace ws = load_workspace_root(p, OutputFormat::Standard);
    EXPECT_TRUE(ws.files.empty() && ws.objects.empty() && ws.errors.empty() && ws.workspaces.empty());
    EXPECT_FALSE(ws.workspace_id.has_value());
    EXPECT_TRUE(ws.root.has_value());
  }
}

class Composition : public testing::TempDirTest {};

TEST_F(Composition, WithBasePrefixesAndDropsComposedNestedErrors) {
  write("a/readme.zym.md", "# A [[alpha: __Workspace]]\n");
  write("a/x.zym.md", "# X [[x1: Thing]]\n\n- to: [[#nowhere]]\n");
  write("a/inner/readme.zym.md", "# I [[inner: __Workspace]]\n");
  write("a/other/readme.zym.md", "# O [[other: __Workspace]]\n");
  write("b/c/readme.zym.md", "# C [[gamma: __Workspace]]\n");
  write("b/c/x.zym.md", "# X2 [[x2: Thing]]\n");
  WorkspaceComposition c = compose_workspaces(
      {list_workspace_root(path("a")), list_workspace_root(path("b/c")), list_workspace_root(path("a/inner"))}, path(),
      OutputFormat::Standard);
  EXPECT_EQ(c.files, (std::vector<std::string>{"a/readme.zym.md", "a/x.zym.md", "b/c/readme.zym.md", "b/c/x.zym.md",
                                               "a/inner/readme.zym.md"}));
  ASSERT_EQ(c.disk_paths.size(), c.files.size());
  EXPECT_EQ(c.disk_paths[3], path("b/c") / "x.zym.md");
  // The broken link is dropped (a rescan recomputes it); only the uncomposed nested one stays.
  ASSERT_EQ(types_of(c.errors), std::vector<std::string>{"nested_workspace"});
  EXPECT_EQ(c.errors[0].file, "a/other/readme.zym.md");
  ASSERT_EQ(c.workspaces.size(), 3u);
  EXPECT_EQ(c.workspaces[0].path, "a");
  EXPECT_EQ(c.workspaces[1].path, "a/inner");
  EXPECT_EQ(c.workspaces[2].path, "b/c");
  const Json* x2 = object_with_id(c.objects, "x2");
  ASSERT_NE(x2, nullptr);
  EXPECT_EQ((*x2)["__file"], "b/c/x.zym.md");
}

TEST_F(Composition, WithPathsRefusals) {
  write("one/readme.zym.md", "# S [[same: __Workspace]]\n");
  write("two/readme.zym.md", "# S [[same: __Workspace]]\n");
  write("holder/deep/ws/readme.zym.md", "# H [[held: __Workspace]]\n");
  write("pair/a/readme.zym.md", "# A [[pa: __Workspace]]\n");
  write("pair/b/readme.zym.md", "# B [[pb: __Workspace]]\n");
  write("nested/readme.zym.md", "# N [[outer: __Workspace]]\n");
  write("plain/a.zym.md", "# A\n");
  write("toodeep/a/b/c/d/e/readme.zym.md", "# T [[deep: __Workspace]]\n");
  const std::string one = path("one").string();
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{path("gone").string()}, "--with path does not exist: " + path("gone").string()},
      {{path("plain").string()},
       "--with path is not a workspace: " + path("plain").string() + " (no readme.zym.md declaring [[id: __Workspace]])"},
      {{path("toodeep").string()}, "--with path is not a workspace: " + path("toodeep").string() +
                                       " (no readme.zym.md declaring [[id: __Workspace]])"},
      {{path("pair").string()},
       "--with path contains 2 workspaces: " + path("pair").string() + " (pass each one as its own --with)"},
      {{one, one}, "--with path given twice: " + one},
      {{path("holder/deep/ws").string(), path("holder").string()}, "--with path given twice: " + path("holder").string()},
      {{one, path("two").string()}, "--with paths declare the same workspace id 'same'; ids must be distinct to compose"},
  };
  for (const Case& c : cases) {
    LoadOutcome r = compose_with_paths(c.args, OutputFormat::Standard);
    ASSERT_TRUE(std::holds_alternative<std::string>(r)) << c.message;
    EXPECT_EQ(std::get<std::string>(r), c.message);
  }
  LoadOutcome nested = compose_with_paths({path("nested").string()}, OutputFormat::Standard);
  ASSERT_TRUE(std::holds_alternative<LoadedWorkspace>(nested));
  LoadOutcome empty = compose_with_paths({}, OutputFormat::Standard);
  ASSERT_TRUE(std::holds_alternative<LoadedWorkspace>(empty));
  EXPECT_FALSE(std::get<LoadedWorkspace>(empty).root.has_value());
}

TEST_F(Composition, WithPathsPrefixByIdAndRescanAcrossWorkspaces) {
  write("b/readme.zym.md", "# B [[beta: __Workspace]]\n");
  write("b/t.zym.md", "# T [[b1: Thing]]\n\n- peer: [[#alpha::a1]]\n- lost: [[#nowhere]]\n");
  write("a/readme.zym.md", "# A [[alpha: __Workspace]]\n");
  write("a/t.zym.md", "# T [[a1: Thing]]\n");
  LoadOutcome r = compose_with_paths({path("b").string(), path("a").string()}, OutputFormat::Standard);
  ASSERT_TRUE(std::holds_alternative<LoadedWorkspace>(r));
  const LoadedWorkspace& ws = std::get<LoadedWorkspace>(r);
  EXPECT_FALSE(ws.root.has_value());
  EXPECT_FALSE(ws.workspace_id.has_value());
  EXPECT_EQ(ws.files, (std::vector<std::string>{"beta/readme.zym.md", "beta/t.zym.md", "alpha/readme.zym.md",
                                                "alpha/t.zym.md"}));
  ASSERT_EQ(ws.workspaces.size(), 2u);
  EXPECT_EQ(ws.workspaces[0].id, "alpha");
  ASSERT_EQ(types_of(ws.errors), std::vector<std::string>{"broken_link"});
  EXPECT_EQ(ws.errors[0].file, "beta/t.zym.md");
  EXPECT_EQ(ws.errors[0].line, 4u);
  EXPECT_TRUE(ws.errors[0].candidates.empty());
}

class DirectoryLoader : public testing::TempDirTest {};

TEST_F(DirectoryLoader, LooseFilesBesideWorkspacesDownToLevelFive) {
  write("ws1/readme.zym.md", "# W [[w1: __Workspace]]\n");
  write("ws1/inner/readme.zym.md", "# I [[inner: __Workspace]]\n");
  write("a/b/c/d/x.zym.md", "# X [[x5: Thing]]\n\n- to: [[#gone]]\n");
  write("a/b/c/d/e/x.zym.md", "# X [[x6: Thing]]\n");
  write("a/readme.zym.md", "# R [[ra: Thing]]\n");
  write("a/b.zym.md", "# Stray [[sw: __Workspace]]\n");
  LoadedWorkspace ws = load_workspace_dir(path(), OutputFormat::Standard);
  // Roots come in walk order (names sorted per directory, so inner before readme.zym.md).
  EXPECT_EQ(ws.files, (std::vector<std::string>{"ws1/inner/readme.zym.md", "ws1/readme.zym.md", "a/readme.zym.md",
                                                "a/b.zym.md", "a/b/c/d/x.zym.md"}));
  EXPECT_FALSE(ws.workspace_id.has_value());
  EXPECT_TRUE(ws.root.has_value());
  EXPECT_EQ(object_with_id(ws.objects, "x6"), nullptr);
  EXPECT_EQ(object_with_id(ws.objects, "sw"), nullptr);
  // The nested error of ws1 for inner is dropped: inner is composed too.
  // Loose files are parsed in the caller's format: only the full one carries references.
  EXPECT_EQ(types_of(ws.errors), (std::vector<std::string>{"workspace_in_wrong_file"}));
  const Json* x5 = object_with_id(ws.objects, "x5");
  ASSERT_NE(x5, nullptr);
  EXPECT_FALSE(x5->contains("__workspace"));
  LoadedWorkspace full = load_workspace_dir(path(), OutputFormat::Full);
  EXPECT_EQ(types_of(full.errors), (std::vector<std::string>{"workspace_in_wrong_file", "broken_link"}));
}

TEST_F(DirectoryLoader, IgnoredRootReadmeMakesAnImplicitWorkspace) {
  fs::create_directories(path("d"));
  write("d/readme.zym.md", "# W [[w: __Workspace]]\n");
  write("d/.zymcignore", "readme.zym.md\n");
  write("d/a.zym.md", "# A [[a1: Thing]]\n");
  LoadedWorkspace ws = load_workspace_dir(path("d"), OutputFormat::Standard);
  EXPECT_EQ(ws.workspace_id, "d");
  EXPECT_EQ(ws.files, std::vector<std::string>{"a.zym.md"});

  fs::create_directories(path("empty"));
  LoadedWorkspace none = load_workspace_dir(path("empty"), OutputFormat::Standard);
  EXPECT_TRUE(none.files.empty() && none.objects.empty() && none.workspaces.empty());
  EXPECT_TRUE(none.root.has_value());
}

TEST_F(DirectoryLoader, CommandLineRefusesPathWithWith) {
  LoadOutcome r = load_cli_workspaces(std::string("."), {"x"}, OutputFormat::Standard);
  ASSERT_TRUE(std::holds_alternative<std::string>(r));
  EXPECT_EQ(std::get<std::string>(r),
            "a positional PATH and --with are mutually exclusive; pass every workspace as --with");
}

}  // namespace
}  // namespace zymc::workspace
