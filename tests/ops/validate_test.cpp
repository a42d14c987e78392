// The validation report of a loaded workspace.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "json/json.hpp"
#include "mcp/results.hpp"
#include "ops/validate.hpp"
#include "support/temp_dir.hpp"

namespace zymc::ops {
namespace {

namespace fs = std::filesystem;

// A report or its error, and the envelope the MCP tools write for it.
struct ValidationOutcome {
  bool success = false;
  Json envelope;
};

// The ops:: qualifier picks the operation declared directly in that namespace ahead of this
// wrapper of the same name in the unnamed one.
template <typename... A>
ValidationOutcome validate_workspace(A&&... a) {
  auto outcome = ops::validate_workspace(std::forward<A>(a)...);
  // Read before the outcome is moved into the envelope; afterwards its state could no longer be
  // relied on.
  const bool success = outcome.ok();
  return {success, mcp::envelope_of(std::move(outcome))};
}

Json ref(const std::string& target, int line) {
  return Json{{"target", "#" + target}, {"type", "hash_local"}, {"line", line},
              {"start_col", 0},         {"end_col", 4},         {"raw", "[[#" + target + "]]"}};
}

// The local id equals the full id and all objects share workspace "w", so a reference such as
// "#b1" resolves by plain id.
Json object(const std::string& id, const std::string& file, int line, Json refs = Json::array()) {
  return Json{{"__id", id},
              {"__local_id", id},
              {"__kind", "Thing"},
              {"__file", file},
              {"__line", line},
              {"__workspace", "w"},
              {"__references", std::move(refs)}};
}

workspace::WorkspaceError loader_error(const std::string& type, std::optional<std::string> file,
                                       std::vector<std::string> candidates = {}) {
  workspace::WorkspaceError e;
  e.type = type;
  e.message = type + " message";
  e.file = std::move(file);
  // An error without a file gets no line either, so both show up as null in the report.
  if (e.file) e.line = 2;
  e.candidates = std::move(candidates);
  return e;
}

class Validate : public testing::TempDirTest {
 protected:
  void SetUp() override {
    write("ws/a.zym.md", "# A\n");
    write("ws/b.zym.md", "# B\n");
    write("other.zym.md", "# O\n");
    ws_.root = path("ws").string();
    ws_.files = {"a.zym.md", "b.zym.md"};
    // Of the three references only the one to b1 has a target, so ghost and nobody are the broken
    // ones, one in each file. The id "dup" is defined in both files.
    ws_.objects = {object("a1", "a.zym.md", 1, Json::array({ref("b1", 3), ref("ghost", 4)})),
                   object("b1", "b.zym.md", 1, Json::array({ref("nobody", 5)})), object("dup", "a.zym.md", 7),
                   object("dup", "b.zym.md", 9)};
    ws_.errors = {loader_error("broken_link", "a.zym.md"), loader_error("duplicate_id", "b.zym.md", {"a:7", "b:9"}),
                  loader_error("duplicate_id", "a.zym.md"), loader_error("workspace_in_wrong_file", "b.zym.md"),
                  loader_error("nested_workspace", std::nullopt)};
  }
  workspace::LoadedWorkspace ws_;
};

// Shortens each diagnostic to code@file, with "-" for a null file, and keeps the order of the
// report.
std::vector<std::string> codes(const Json& envelope) {
  std::vector<std::string> out;
  for (const Json& d : envelope["diagnostics"])
    out.push_back(d["code"].get<std::string>() + "@" + (d["file"].is_null() ? "-" : d["file"].get<std::string>()));
  return out;
}

TEST_F(Validate, ThreeRunsInOrderWithLoaderErrorsFiltered) {
  ValidationOutcome r = validate_workspace(dir() / "ws", ws_, std::nullopt);
  ASSERT_TRUE(r.success);
  // The loader's broken_link and the ghost reference both concern a.zym.md, yet it has a single
  // ZYMC001. Likewise two dup objects and two loader errors about duplicates give only two
  // ZYMC003. A type without a number of its own, nested_workspace, keeps its name as the code.
  EXPECT_EQ(codes(r.envelope),
            (std::vector<std::string>{"ZYMC001@a.zym.md", "ZYMC001@b.zym.md", "ZYMC003@b.zym.md", "ZYMC003@a.zym.md",
                                      "ZYMC004@b.zym.md", "nested_workspace@-"}));
  const Json& last = r.envelope["diagnostics"].back();
  EXPECT_EQ(
      json::dump(last, false),
      R"({"file":null,"line":null,"code":"nested_workspace","message":"nested_workspace message","severity":"error"})");
  EXPECT_EQ(r.envelope["count"], 6);
  EXPECT_EQ(r.envelope["truncated"], false);
  EXPECT_FALSE(r.envelope.contains("remaining"));
  EXPECT_EQ(r.envelope.back(), true);  // "success" comes last
}

TEST_F(Validate, FileFilterNarrowsEveryRun) {
  // The filter is trimmed first. It also drops the diagnostic that has no file.
  ValidationOutcome r = validate_workspace(dir() / "ws", ws_, std::string_view("  a.zym.md\t"));
  ASSERT_TRUE(r.success) << json::dump(r.envelope, false);
  // b1 resolves against all objects, so only the ghost reference of a.zym.md is broken.
  EXPECT_EQ(codes(r.envelope), (std::vector<std::string>{"ZYMC001@a.zym.md", "ZYMC003@a.zym.md"}));
  // A blank filter means no filter, so all six diagnostics return.
  EXPECT_EQ(codes(validate_workspace(dir() / "ws", ws_, std::string_view("   ")).envelope).size(), 6u);
}

TEST_F(Validate, FilterFailures) {
  struct Case {
    fs::path root;
    std::string filter;
    std::string message;
  };
  // The first path lies within the root but does not exist, the second exists but outside it, and
  // the third fails on the root before its path matters. All share one code and differ only in the
  // message.
  const std::vector<Case> cases = {
      {dir() / "ws", "gone.zym.md", "path 'gone.zym.md' is not accessible within the workspace root"},
      {dir() / "ws", "../other.zym.md", "path '../other.zym.md' escapes the workspace root"},
      {dir() / "missing", "a.zym.md", "workspace root is not accessible"},
  };
  for (const Case& c : cases) {
    ValidationOutcome r = validate_workspace(c.root, ws_, std::string_view(c.filter));
    EXPECT_FALSE(r.success);
    EXPECT_EQ(json::dump(r.envelope, false),
              R"({"success":false,"error":{"code":"out-of-root","message":")" + c.message + "\"}}");
  }
  // Without a root there is no folder to resolve against, so the filter has to be a name from the
  // list of files. "w/a.zym.md" passes although the test writes no such file.
  workspace::LoadedWorkspace composed = ws_;
  composed.root.reset();
  composed.files = {"w/a.zym.md"};
  EXPECT_FALSE(validate_workspace("", composed, std::string_view("a.zym.md")).success);
  EXPECT_TRUE(validate_workspace("", composed, std::string_view("w/a.zym.md")).success);
}

TEST_F(Validate, ReportIsCappedAtTwoHundred) {
  workspace::LoadedWorkspace many;
  many.root = (dir() / "ws").string();
  // Equal errors are not merged: all 250 count, 200 are listed and 50 remain. "count" is the
  // number listed, not the total.
  for (int i = 0; i < 250; ++i) many.errors.push_back(loader_error("broken_parent", "a.zym.md"));
  ValidationOutcome r = validate_workspace(dir() / "ws", many, std::nullopt);
  EXPECT_EQ(r.envelope["diagnostics"].size(), 200u);
  EXPECT_EQ(r.envelope["count"], 200);
  EXPECT_EQ(r.envelope["truncated"], true);
  EXPECT_EQ(r.envelope["remaining"], 50);

  // Nothing to report is still a success, and "remaining" is left out because nothing was cut off.
  workspace::LoadedWorkspace clean;
  EXPECT_EQ(json::dump(validate_workspace(dir(), clean, std::nullopt).envelope, false),
            R"({"diagnostics":[],"count":0,"truncated":false,"success":true})");
}

}  // namespace
}  // namespace zymc::ops
