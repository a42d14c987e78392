// Workspace roots, nested workspaces, path texts and file order.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "workspace/paths.hpp"
#include "workspace/root_loader.hpp"
#include "workspace/roots.hpp"
#include "support/temp_dir.hpp"

namespace zymc::workspace {
namespace {

namespace fs = std::filesystem;

// A label of at least one character must stand before the last colon, so "a:b" counts as a label.
// Whitespace after that colon may include a newline or an ideographic space. The name is
// case-sensitive and must touch the closing brackets. A fenced code block does not hide the
// anchor, and a stray "]]" earlier in the text does not end the search.
TEST(WorkspaceAnchor, Forms) {
  struct Case {
    const char* text;
    bool expected;
  };
  const std::vector<Case> cases = {
      {"# W [[x:__Workspace]]", true},
      {"# W [[x:   __Workspace]]", true},
      {"# W [[x :__Workspace]]", true},
      {"# W [[a:b: __Workspace]]", true},
      {"text\n```\n[[x: __Workspace]]\n```", true},
      {"[[x:\n\t__Workspace]]", true},
      {"[[x:\xE3\x80\x80__Workspace]]", true},  // ideographic space
      {"# W [[:__Workspace]]", false},
      {"# W [[x: __workspace]]", false},
      {"# W [[x: __Workspace ]]", false},
      {"# W [x: __Workspace]]", false},
      {"# W [[a]b: __Workspace]]", false},
      {"]] __Workspace]] [[x: __Workspace]]", true},
  };
  for (const Case& c : cases) EXPECT_EQ(has_workspace_anchor(c.text), c.expected) << c.text;
}

TEST(PathTexts, BackslashIsPartOfANameAndInvalidBytesAreReplaced) {
  EXPECT_EQ(path_to_slash_string("docs\\api\\x.zym.md"), "docs\\api\\x.zym.md");
  EXPECT_EQ(path_to_slash_string("a/b\xff.zym.md"), "a/b\xEF\xBF\xBD.zym.md");
  EXPECT_EQ(relative_slash_text("/r/a//b/./c", "/r/"), "a/b/c");
  // "/rx/a" begins with the text "/r" but not with the component "r", so it has no relative path.
  EXPECT_FALSE(relative_slash_text("/rx/a", "/r").has_value());
  // Comparing plain text would reverse this, as '-' (0x2D) sorts before '/' (0x2F); by component,
  // "a" is a prefix of "a-b" and comes first.
  EXPECT_TRUE(path_component_less("ws/a/b", "ws/a-b"));
  EXPECT_TRUE(path_component_less("ws/a", "ws/a/b"));
}

TEST(FileOrder, RootFilesFirstReadmeFirstInEachDirectory) {
  std::vector<std::string> files = {"x/c.zym.md", "b.zym.md",      "a-b/d.zym.md", "x/readme.zym.md",
                                    "a.zym.md",   "readme.zym.md", "a/b/e.zym.md"};
  std::stable_sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return workspace_path_less(a, b); });
  // Unlike `path_component_less`, this order puts "a-b/d.zym.md" before "a/b/e.zym.md".
  EXPECT_EQ(files, (std::vector<std::string>{"readme.zym.md", "a.zym.md", "b.zym.md", "a-b/d.zym.md", "a/b/e.zym.md",
                                             "x/readme.zym.md", "x/c.zym.md"}));
}

TEST(Lines, SplitRules) {
  EXPECT_EQ(split_lines(""), std::vector<std::string>{});
  EXPECT_EQ(split_lines("a\r\nb\n"), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(split_lines("a\n\nb"), (std::vector<std::string>{"a", "", "b"}));
  // The first "\r" ends "a" and the following "\r\n" ends an empty line, so the text has two
  // lines, not one.
  EXPECT_EQ(split_lines("a\r\r\n"), (std::vector<std::string>{"a", ""}));
  EXPECT_EQ(split_lines("a\rb\r"), (std::vector<std::string>{"a", "b"}));
}

class Roots : public testing::TempDirTest {};

TEST_F(Roots, NestedWorkspacesAreSortedAndHonourIgnoreRulesAndDepth) {
  write("readme.zym.md", "# R [[r: __Workspace]]\n");
  write("sub/readme.zym.md", "# S [[s: __Workspace]]\n");
  write("sub/inner/readme.zym.md", "# I [[i: __Workspace]]\n");
  write("sub-b/readme.zym.md", "# B [[b: __Workspace]]\n");
  write("hidden/readme.zym.md", "# H [[h: __Workspace]]\n");
  write("plain/readme.zym.md", "# P [[p: __Namespace]]\n");
  write("a/b/c/d/readme.zym.md", "# D [[d: __Workspace]]\n");
  write("a/b/c/d/e/readme.zym.md", "# E [[e: __Workspace]]\n");
  // Here "readme.zym.md" is a directory, so "dir" must not be taken for a workspace.
  write("dir/readme.zym.md/x.zym.md", "# X\n");
  write(".zymcignore", "hidden/\n");

  auto rel = [&](const std::vector<fs::path>& found) {
    std::vector<std::string> out;
    for (const auto& p : found) out.push_back(*relative_slash_text(p, path()));
    return out;
  };
  // The starting root is left out although it has an anchor, and "sub/inner" precedes "sub-b"
  // because the order goes by component.
  EXPECT_EQ(rel(find_nested_workspaces(path(), kNoDepthLimit)),
            (std::vector<std::string>{"a/b/c/d", "a/b/c/d/e", "sub", "sub/inner", "sub-b"}));
  // The limit counts the readme's own level: "a/b/c/d/readme.zym.md" is at depth 5 and is found,
  // while the one under "e" is at depth 6.
  EXPECT_EQ(rel(find_nested_workspaces(path(), 5)), (std::vector<std::string>{"a/b/c/d", "sub", "sub/inner", "sub-b"}));
}

TEST_F(Roots, UpwardSearch) {
  write("readme.zym.md", "# R [[r: __Workspace]]\n");
  write("docs/notes.zym.md", "# N\n");
  write("docs/deeper/readme.zym.md", "not a workspace\n");
  // The anchor is well formed, but the invalid UTF-8 byte before it keeps "bad" from being a root.
  write("bad/readme.zym.md", "\xff [[r: __Workspace]]\n");
  const fs::path root = fs::canonical(path());
  EXPECT_EQ(find_workspace_root(path("docs/notes.zym.md")), root);
  // A readme without an anchor does not stop the climb, and the next start path does not even
  // exist.
  EXPECT_EQ(find_workspace_root(path("docs/deeper")), root);
  EXPECT_EQ(find_workspace_root(path("docs/missing/x")), root);
  EXPECT_EQ(find_workspace_root(path()), root);
  EXPECT_TRUE(is_workspace_root(path()));
  EXPECT_FALSE(is_workspace_root(path("bad")));
  EXPECT_FALSE(is_workspace_root(path("docs")));
}

TEST(ZymFileNames, Test) {
  struct Case {
    const char* path;
    bool expected;
  };
  // The ending ".md" is matched by case, while the ".zym." part may stand in a directory name
  // instead of the file name.
  const std::vector<Case> cases = {
      {"/r/users.zym.md", true},       {"/r/notes.zym.MD", false},  {"/r/notes.zym.markdown", false},
      {"/r/.md", false},               {"/r/data.zym.files/notes.md", true},
      {"/r/notes.md", false},          {"/w.zym.x/notes.md", true},
  };
  for (const Case& c : cases) EXPECT_EQ(is_zym_file_path(c.path), c.expected) << c.path;
}

}  // namespace
}  // namespace zymc::workspace
