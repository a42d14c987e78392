// `zymc workspace validate` from end to end: the error array, statuses and refusals.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/e2e_support.hpp"

namespace zymc::e2e {
namespace {

namespace fs = std::filesystem;
using testing::fixture_path;
using testing::read_file;
using testing::run_zymc;

// The same wording as in workspace parse; zymc query says WORKSPACE where this says PATH.
const char* const kExclusive =
    "error: a positional PATH and --with are mutually exclusive; pass every workspace as --with\n";

// The expected text is one file for three ways of naming the workspace, so nothing in the output
// may depend on the argument or on the current directory.
TEST(WorkspaceValidate, WholeArrayForTheProjectFixture) {
  const std::string expected = read_file(fixture_path("workspace/expected/project_validate.json"));
  // The same workspace whether named by its root, by a file inside it, or found from a
  // sub-folder used as the current directory.
  const std::vector<std::pair<std::vector<std::string>, std::string>> runs = {
      {{"workspace", "validate", fixture_path("workspace/project")}, ""},
      {{"workspace", "validate", fixture_path("workspace/project/api/endpoints.zym.md")}, ""},
      {{"workspace", "validate"}, fixture_path("workspace/project/api")},
  };
  for (const auto& [args, cwd] : runs) {
    // The second argument is the standard input, empty here. The third is the directory to run in,
    // left empty in the runs that name a path.
    auto r = run_zymc(args, "", cwd);
    EXPECT_EQ(r.status, 1) << args.back();
    EXPECT_EQ(r.out, expected) << args.back();
    EXPECT_EQ(r.err, "");
  }
}

// This folder declares no workspace. As a positional path it is accepted, though --with refuses
// the same folder in the cases further down. No errors means status 0 and an array that is still
// printed.
TEST(WorkspaceValidate, CleanImplicitWorkspacePrintsAnEmptyArray) {
  auto r = run_zymc({"workspace", "validate", fixture_path("workspace/plain")});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "[]\n");
  EXPECT_EQ(r.err, "");
}

// The long and the short spelling of the option are mixed and add to one list. Unlike the records
// of workspace parse, which leave absent keys out, the records here print them as null.
TEST(WorkspaceValidate, WithCompositionRescansAcrossWorkspaces) {
  auto r = run_zymc({"workspace", "validate", "--with", fixture_path("workspace/loose/ws_a"), "-w",
                     fixture_path("workspace/loose/ws_b")});
  EXPECT_EQ(r.status, 1);
  // alpha's qualified reference to beta::b1 resolves in the composition; beta's bare
  // reference to a1 stays in its own workspace and is broken.
  EXPECT_EQ(r.out, R"([
  {
    "type": "broken_link",
    "message": "Object 'a1' not found",
    "file": "beta/things.zym.md",
    "line": 3,
    "objectId": "b1",
    "fieldName": null,
    "reference": "[[a1]]",
    "candidates": null,
    "severity": "error"
  }
]
)");
}

// Standard output stays empty rather than "[]", so that a caller reading it cannot take a refusal
// for a workspace without errors.
TEST(WorkspaceValidate, RefusalsEndWithStatusTwoAndNothingOnStandardOutput) {
  const std::string gone = fixture_path("workspace/no-such-dir");
  const std::string loose = fixture_path("workspace/loose");
  const std::string a = fixture_path("workspace/loose/ws_a");
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  // A trailing slash does not make a path a different one, and the message repeats the second
  // spelling as it was typed. Equal ids in different folders are refused too: in a composition the
  // id is the prefix of each file path, so two workspaces called "same" could not be told apart.
  const std::vector<Case> cases = {
      {{"workspace", "validate", a, "--with", a}, kExclusive},
      {{"workspace", "validate", "--with", gone}, "error: --with path does not exist: " + gone + "\n"},
      {{"workspace", "validate", "--with", loose},
       "error: --with path contains 2 workspaces: " + loose + " (pass each one as its own --with)\n"},
      {{"workspace", "validate", "--with", fixture_path("workspace/plain")},
       "error: --with path is not a workspace: " + fixture_path("workspace/plain") +
           " (no readme.zym.md declaring [[id: __Workspace]])\n"},
      {{"workspace", "validate", "-w", a, "-w", a + "/"}, "error: --with path given twice: " + a + "/\n"},
      {{"workspace", "validate", "-w", fixture_path("workspace/dupids/one"), "-w", fixture_path("workspace/dupids/two")},
       "error: --with paths declare the same workspace id 'same'; ids must be distinct to compose\n"},
  };
  for (const Case& c : cases) {
    auto r = run_zymc(c.args);
    EXPECT_EQ(r.status, 2) << c.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
}

class WorkspaceValidateScratch : public testing::TempDirTest {};

// The target lies beside the workspace and is a valid document, so its place outside the root is
// the one reason to skip it. Skipping is a warning on standard error and leaves the JSON readable.
TEST_F(WorkspaceValidateScratch, LinkToAFileOutsideTheRootIsSkippedWithAWarning) {
  fs::create_directories(dir() / "ws");
  fs::create_directories(dir() / "outside");
  write("ws/readme.zym.md", "# W [[w: __Workspace]]\n");
  write("ws/a.zym.md", "# A [[a1: Thing]]\n\n- to: [[#secret]]\n");
  write("outside/secret.zym.md", "# Secret [[secret: Thing]]\n\n- to: [[#elsewhere]]\n");
  fs::create_symlink(dir() / "outside/secret.zym.md", dir() / "ws/secret.zym.md");

  auto r = run_zymc({"workspace", "validate", path("ws")});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "warning: skipping '" + path("ws").string() +
                       "/secret.zym.md': symbolic link to a file outside the workspace root\n");
  // The one error also proves that the file was not read: had it been loaded, a1's link would
  // resolve and the reported object would be 'elsewhere' instead. The size is asserted first
  // because the next line reads element 0.
  Json errors = json_of(r.out);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0]["message"], "Object 'secret' not found");
}

// No readme declares a workspace here, so the current directory itself is the root and file names
// are relative to it. The link to b1 must resolve, which shows that sub-folders are loaded too.
TEST_F(WorkspaceValidateScratch, FolderWithoutWorkspaceIsLoadedAsADirectory) {
  fs::create_directories(dir() / "docs" / "deep");
  write("docs/a.zym.md", "# A [[a1: Thing]]\n\n- to: [[#b1]]\n- lost: [[#zzz]]\n");
  write("docs/deep/b.zym.md", "# B [[b1: Thing]]\n");
  auto r = run_zymc({"workspace", "validate"}, "", path("docs"));
  EXPECT_EQ(r.status, 1);
  Json errors = json_of(r.out);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0]["file"], "a.zym.md");
  EXPECT_EQ(errors[0]["line"], 4);
}

}  // namespace
}  // namespace zymc::e2e
