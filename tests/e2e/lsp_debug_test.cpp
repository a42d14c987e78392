// zymc lsp-debug: the workspace tree of a fixture workspace in each mode, the ways the
// command reaches the program, and its failures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/e2e_support.hpp"

namespace zymc::e2e {
namespace {

using testing::fixture_path;
using testing::read_file;
using testing::run_zymc;

std::string basic_dir() { return fixture_path("tree/basic"); }

std::string tree_command(const std::string& arguments) {
  return R"({"command":"zymc.getWorkspaceTree")" + (arguments.empty() ? "" : ",\"arguments\":" + arguments) + "}";
}

struct ModeCase {
  const char* arguments;  // JSON of "arguments", or "" for none
  const char* expected;   // fixture holding the whole output
};

TEST(LspDebugE2e, WorkspaceTreeInEveryMode) {
  const ModeCase cases[] = {
      {R"([null, "file"])", "tree/expected_basic_file.json"},
      {R"(["ignored", "smart"])", "tree/expected_basic_smart.json"},
      {R"([null, "namespace"])", "tree/expected_basic_namespace.json"},
      // Everything else is the namespace view: no arguments, only one, a second that is
      // not text, a word in capitals, arguments that are not a list.
      {"", "tree/expected_basic_namespace.json"},
      {R"(["file"])", "tree/expected_basic_namespace.json"},
      {R"([null, 5])", "tree/expected_basic_namespace.json"},
      {R"([null, "FILE"])", "tree/expected_basic_namespace.json"},
      {R"({"1": "file"})", "tree/expected_basic_namespace.json"},
  };
  for (const ModeCase& c : cases) {
    auto r = run_zymc({"lsp-debug", basic_dir(), "-c", tree_command(c.arguments)});
    EXPECT_EQ(r.status, 0) << c.arguments << "\n" << r.err;
    EXPECT_EQ(r.out, read_file(fixture_path(c.expected))) << c.arguments;
  }
}

TEST(LspDebugE2e, NamespaceViewLogsItsProgress) {
  auto r = run_zymc({"lsp-debug", basic_dir(), "--command", tree_command("")});
  EXPECT_EQ(r.status, 0);
  // The total counts every indexed object, containers included; what follows is exact.
  const std::string total = "[LSP Tree] Total objects in DB: ";
  ASSERT_EQ(r.err.substr(0, total.size()), total);
  EXPECT_EQ(r.err.substr(r.err.find('\n') + 1),
            "[LSP Tree] Processing workspace: demo\n"
            "[LSP Tree] Found 1 namespaces for workspace demo\n"
            "[LSP Tree] Found 5 objects without namespace for workspace demo\n"
            "[LSP Tree] Found 3 top-level object IDs for workspace demo\n");
}

TEST(LspDebugE2e, CommandOnStandardInputGivesTheSameTree) {
  const std::string command = tree_command(R"([null, "smart"])");
  auto given = run_zymc({"lsp-debug", basic_dir(), "-c", command});
  auto piped = run_zymc({"lsp-debug", basic_dir()}, command);
  EXPECT_EQ(piped.status, 0);
  EXPECT_EQ(piped.out, given.out);
  EXPECT_EQ(piped.out, read_file(fixture_path("tree/expected_basic_smart.json")));
}

TEST(LspDebugE2e, DirectoryIsLoadedAsNamed) {
  // The namespace folder alone, not the workspace around it.
  auto r = run_zymc({"lsp-debug", basic_dir() + "/core", "-c", tree_command(R"([null, "file"])")});
  EXPECT_EQ(r.status, 0) << r.err;
  Json tree = json_of(r.out);
  ASSERT_EQ(tree["workspaces"].size(), 1u);
  std::vector<std::string> files;
  for (const Json& group : tree["workspaces"][0]["fileGroups"]) files.push_back(group["file"].get<std::string>());
  EXPECT_EQ(files, (std::vector<std::string>{"sub/notes.zym.md", "users.zym.md"}));
}

TEST(LspDebugE2e, DirectoryWithoutObjects) {
  // Loading never fails: a directory that holds nothing gives an empty index.
  auto dir = fixture_path("tree/no-such-folder");
  const char* const expected[][2] = {
      {"file", "{\n  \"success\": true,\n  \"mode\": \"file\",\n  \"workspaces\": []\n}\n"},
      {"namespace", "{\n  \"success\": true,\n  \"mode\": \"namespace\",\n  \"workspaces\": []\n}\n"},
      {"smart",
       "{\n  \"success\": true,\n  \"mode\": \"smart\",\n  \"workspaces\": [\n    {\n      \"id\": null,\n"
       "      \"label\": \"empty-workspace-with-zymcignore\",\n      \"file\": \"\",\n      \"line\": 1,\n"
       "      \"count\": 0,\n      \"objects\": []\n    }\n  ]\n}\n"},
  };
  for (const auto& [mode, out] : expected) {
    auto r = run_zymc({"lsp-debug", dir, "-c", tree_command(std::string("[null, \"") + mode + "\"]")});
    EXPECT_EQ(r.status, 0) << mode;
    EXPECT_EQ(r.out, out) << mode;
  }
}

TEST(LspDebugE2e, Failures) {
  struct Case {
    std::string command;
    int status;
    std::string err;  // whole standard error, or its start when it ends in "..."
  };
  const std::vector<Case> cases = {
      {R"({"command":"zymc.runSqlQuery","arguments":["SELECT 1"]})", 1, "Unknown command: zymc.runSqlQuery\n"},
      {R"({"command":"zymc.getworkspacetree"})", 1, "Unknown command: zymc.getworkspacetree\n"},
      {R"([{"command":"zymc.getWorkspaceTree"}])", 101, "Missing 'command' field\n"},
      {R"({"arguments":[null,"file"]})", 101, "Missing 'command' field\n"},
      {R"({"command":7})", 101, "Missing 'command' field\n"},
      {R"({"command":)", 101, "Invalid JSON: ..."},
      {"", 101, "Invalid JSON: ..."},
  };
  for (const Case& c : cases) {
    auto r = run_zymc({"lsp-debug", basic_dir(), "-c", c.command});
    EXPECT_EQ(r.status, c.status) << c.command;
    EXPECT_EQ(r.out, "") << c.command;
    if (ends_with(c.err, "...")) {
      EXPECT_EQ(r.err.substr(0, c.err.size() - 3), c.err.substr(0, c.err.size() - 3)) << c.command;
      EXPECT_TRUE(ends_with(r.err, "\n")) << c.command;
    } else {
      EXPECT_EQ(r.err, c.err) << c.command;
    }
  }
}

}  // namespace
}  // namespace zymc::e2e
