/*
 * Checks how a path becomes an indexed workspace: the search for a root, the bounds that refuse a
 * path, and the limit on the number of files. The fixture lays out scratch workspaces, and its
 * tests pass paths into them to load_index_context, which answers with either an IndexContext or
 * an ops::Error. Standard error is captured around many of the calls, because the log lines are
 * part of what is expected; where "index built" must be absent, the refusal has to come before the
 * index is made. The file limit is tested both on a list held in memory and on a real folder.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include "ops/index_context.hpp"
#include "ops/query.hpp"
#include "ops_test_support.hpp"
#include "workspace/loaders.hpp"

namespace zymc {
namespace {

using ops::check_path_containment;
using ops::load_index_context;
using ops::ServeSettings;
using namespace ops_testing;

// one/ (a workspace with a sub-folder), pair/ (two workspaces, distinct ids), dup/ (two
// workspaces, one id), nested/ (a workspace holding another), empty/ (nothing).
class OpsResolution : public ::testing::Test {
 protected:
  // Only the folders passed to write_workspace get a readme that declares a workspace. one/sub,
  // nested, pair and dup have none of their own, which forces the search to go up from the first
  // and down from the others.
  void SetUp() override {
    write_workspace(dir, "one", "one");
    dir.write("one/a.zym.md", "# A [[a: Thing]]\n");
    dir.write("one/sub/b.zym.md", "# B [[b: Thing]]\n");
    write_workspace(dir, "pair/x", "x");
    dir.write("pair/x/x.zym.md", "# X1 [[x1: Thing]]\n");
    write_workspace(dir, "pair/y", "y");
    write_workspace(dir, "dup/p", "same");
    write_workspace(dir, "dup/q", "same");
    write_workspace(dir, "nested/outer", "outer");
    write_workspace(dir, "nested/outer/inner", "inner");
    fs::create_directories(dir.path() / "empty");
  }
  // The expected messages and log lines embed this exact spelling of a path, so a case has to pass
  // the same spelling that it expects back.
  std::string at(const std::string& relative) const { return (dir.path() / relative).string(); }

  testing::TempDir dir;
};

TEST_F(OpsResolution, FindsTheRootBySelfDownAndUp) {
  struct Case {
    std::string path;
    std::string log;
    std::string root;
  };
  // A file stands for its folder, so one/a.zym.md gives the same "self" answer as one. Below
  // nested the search settles on outer and does not add inner to it, while the two siblings below
  // pair are composed, and the root is then pair itself, which declares no workspace.
  const std::vector<Case> cases = {
      {"one", "resolved root (self): '" + at("one") + "'", at("one")},
      {"one/a.zym.md", "resolved root (self): '" + at("one") + "'", at("one")},
      {"one/sub", "resolved root (up): '" + at("one") + "'", at("one")},
      {"nested", "resolved root (down): '" + at("nested/outer") + "'", at("nested/outer")},
      {"pair", "resolved root (down, composing 2 workspaces): '" + at("pair") + "'", at("pair")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    ::testing::internal::CaptureStderr();
    auto outcome = load_index_context(at(c.path), ServeSettings{});
    // The capture ends before the ASSERT below: a failed ASSERT returns from the test, and
    // googletest allows only one stderr capture at a time.
    const std::string log = ::testing::internal::GetCapturedStderr();
    // The text after << is evaluated only when the assertion fails, so std::get<ops::Error> is not
    // reached while the outcome holds a context.
    ASSERT_TRUE(std::holds_alternative<IndexContext>(outcome)) << std::get<ops::Error>(outcome).message;
    EXPECT_NE(log.find("[Core][info][resolution] " + c.log + "\n"), std::string::npos) << log;
    EXPECT_EQ(std::get<IndexContext>(outcome).root, fs::path(c.root));
  }
  IndexContext pair = context_of(at("pair"));
  EXPECT_EQ(pair.workspace.workspaces.size(), 2u);
  EXPECT_EQ(pair.file_count, pair.workspace.files.size());
}

TEST_F(OpsResolution, FailuresAnswerWithEnvelopes) {
  ::testing::internal::CaptureStderr();
  const Json missing = error_of(at("nope"));
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(error_code(missing), "not-resolved");
  EXPECT_EQ(error_message(missing), "path does not exist or is not accessible: " + at("nope"));
  // rfind with start position 0 tests for a prefix. The rest of the line, after the colon, is left
  // unchecked.
  EXPECT_EQ(log.rfind("[Core][warning][resolution] cannot canonicalize '" + at("nope") + "': ", 0), 0u) << log;

  const Json none = error_of(at("empty"));
  EXPECT_EQ(error_code(none), "not-resolved");
  EXPECT_EQ(error_message(none),
            "no workspace found at '" + at("empty") + "', within 5 levels below it, or in any ancestor");

  // Two workspaces declaring the same id cannot be composed, so the answer lists both folders as
  // candidates for a new call. The expected text is parsed and dumped again, which takes spacing
  // out of the comparison; the paths are spliced in unescaped, so they must not contain quotes or
  // backslashes.
  const Json ambiguous = error_of(at("dup"));
  EXPECT_EQ(
      json::dump(ambiguous, false),
      json::dump(
          json_of(
              R"({"success": false, "error": {"code": "ambiguous", "message": "path ')" + at("dup") +
              R"(' contains 2 workspaces that cannot be composed: id 'same' is declared more than once; re-call with one of `candidates` as `path`", "candidates": [")" +
              at("dup/p") + R"(", ")" + at("dup/q") + R"("]}})"),
          false));
}

// A bare file name has an empty parent path, so the folder to search has to come from the working
// directory.
TEST_F(OpsResolution, BareFileNameMeansTheCurrentDirectory) {
  const fs::path before = fs::current_path();
  fs::current_path(dir.path() / "one");
  auto outcome = load_index_context("a.zym.md", ServeSettings{});
  // The working directory belongs to the whole process. It is put back before the ASSERT, which
  // could otherwise leave the test early and make later tests run from this folder.
  fs::current_path(before);
  ASSERT_TRUE(std::holds_alternative<IndexContext>(outcome)) << std::get<ops::Error>(outcome).message;
  EXPECT_EQ(std::get<IndexContext>(outcome).root, dir.path() / "one");
}

TEST_F(OpsResolution, ForceRootBoundsPathsRootsAndReads) {
  // The link's own path lies below one, but its target, pair, does not. It tells a check on
  // resolved paths apart from one on the text of the path.
  fs::create_symlink(dir.path() / "pair", dir.path() / "one" / "link");
  struct Case {
    std::string force;
    std::string path;
    std::string code;  // empty: a context
    std::string message;
  };
  // A missing target and a missing force root are both refused as out-of-root, each with its own
  // message. For one/link the message repeats the path as it was passed in, not the link's target.
  const std::vector<Case> cases = {
      {"one", "one/sub", "", ""},
      {"one", "nope", "out-of-root", "path containment check failed: target not accessible"},
      {"gone", "one", "out-of-root", "path containment check failed: root not accessible"},
      {"one", "pair", "out-of-root", "path '" + at("pair") + "' is outside workspace root '" + at("one") + "'"},
      {"one", "one/link", "out-of-root", "path '" + at("one/link") + "' is outside workspace root '" + at("one") + "'"},
      // The workspace of one/sub lies above the force root; its readme is not read, so no
      // workspace is found inside the bound.
      {"one/sub", "one/sub", "not-resolved",
       "no workspace found at '" + at("one/sub") + "', within 5 levels below it, or in any ancestor"},
      // A root found below the path lies inside the force root as well.
      {"nested", "nested", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.force + " " + c.path);
    ServeSettings settings;
    settings.force_root = at(c.force);
    ::testing::internal::CaptureStderr();
    auto outcome = load_index_context(at(c.path), settings);
    const std::string log = ::testing::internal::GetCapturedStderr();
    if (c.code.empty()) {
      EXPECT_TRUE(std::holds_alternative<IndexContext>(outcome)) << std::get<ops::Error>(outcome).message;
      // Success cases stop here, because the std::get<ops::Error> calls below would throw on a
      // context.
      continue;
    }
    ASSERT_TRUE(std::holds_alternative<ops::Error>(outcome));
    EXPECT_EQ(error_code(mcp::error_envelope(std::get<ops::Error>(outcome))), c.code);
    EXPECT_EQ(std::get<ops::Error>(outcome).message, c.message);
    // A denial must also leave a security line in the log. The not-resolved case is an ordinary
    // failed search, so no such line is asked of it.
    if (c.code == "out-of-root") {
      EXPECT_NE(log.find("[Core][SECURITY][security-rejection] INV-1 denial: "), std::string::npos);
    }
  }
}

TEST_F(OpsResolution, ContainmentComparesWholeComponents) {
  // "one-two" begins with the text "one" but is a sibling folder, so a plain string prefix test
  // would wrongly count it as inside.
  fs::create_directories(dir.path() / "one-two");
  struct Case {
    std::string root;
    std::string target;
    bool inside;
  };
  // The root counts as inside itself, and its parent does not. one/sub/../a.zym.md passes because
  // it resolves to one/a.zym.md.
  const std::vector<Case> cases = {
      {"one", "one", true},      {"one", "one/sub", true},  {"one", "one/sub/../a.zym.md", true},
      {"one", "one-two", false}, {"one/sub", "one", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.root + " " + c.target);
    ::testing::internal::CaptureStderr();
    auto outcome = check_path_containment(at(c.root), at(c.target));
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::holds_alternative<fs::path>(outcome), c.inside);
    if (!c.inside) {
      // The whole log is compared, so a denial writes exactly one line, and that line shows both
      // paths in canonical form.
      EXPECT_EQ(log, "[Core][SECURITY][security-rejection] INV-1 denial: '" + fs::canonical(at(c.target)).string() +
                         "' escapes root '" + fs::canonical(at(c.root)).string() + "'\n");
    }
  }
}

// With served_with_paths set, the path only has to lie inside one of the listed workspaces. The
// context is then a composition, which has no single folder as root: its root path is empty and
// the workspace's optional root is unset.
TEST_F(OpsResolution, ServedWorkspacesAreCheckedBeforeComposing) {
  ServeSettings settings;
  settings.served_with_paths = std::vector<std::string>{at("pair/x"), at("pair/y")};

  auto inside = load_index_context(at("pair/x/x.zym.md"), settings);
  ASSERT_TRUE(std::holds_alternative<IndexContext>(inside)) << std::get<ops::Error>(inside).message;
  EXPECT_TRUE(std::get<IndexContext>(inside).root.empty());
  EXPECT_FALSE(std::get<IndexContext>(inside).workspace.root.has_value());

  ::testing::internal::CaptureStderr();
  const Json outside = error_of(at("one"), settings);
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(error_code(outside), "out-of-root");
  EXPECT_EQ(error_message(outside),
            "path '" + at("one") + "' is not inside any workspace this server was started with (-w)");
  EXPECT_EQ(log.find("index built"), std::string::npos) << "composed before the containment check:\n" << log;

  // One missing served folder fails the load even though the requested pair/x exists and is
  // served. The code is not-resolved, since the fault lies in the start-up list and not in the
  // requested path.
  settings.served_with_paths = std::vector<std::string>{at("pair/x"), at("gone")};
  const Json gone = error_of(at("pair/x"), settings);
  EXPECT_EQ(error_code(gone), "not-resolved");
  EXPECT_EQ(error_message(gone), "--with path does not exist: " + at("gone"));
}

TEST(OpsIndexContext, FileBoundAndEmptyWorkspace) {
  workspace::LoadedWorkspace big;
  // Only the length of the list matters here, so one repeated name is enough and no such files
  // need to exist on disk. 10001 is the first refused count, and 10000 below is the last accepted
  // one.
  big.files.assign(10001, "f.zym.md");
  ::testing::internal::CaptureStderr();
  auto refused = ops::build_index_context("/r", std::move(big));
  const std::string log = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(std::holds_alternative<ops::Error>(refused));
  EXPECT_EQ(std::get<ops::Error>(refused).code, ops::ErrorCode::ReparseBoundExceeded);
  EXPECT_EQ(std::get<ops::Error>(refused).message,
            "workspace at '/r' contains 10001 files, exceeding the 10000 file reparse bound");
  EXPECT_EQ(log, "[Core][warning][resolution] reparse bound exceeded: 10001 files > 10000 limit at '/r'\n");

  workspace::LoadedWorkspace at_bound;
  at_bound.files.assign(10000, "f.zym.md");
  EXPECT_TRUE(std::holds_alternative<IndexContext>(ops::build_index_context("/r", std::move(at_bound))));

  ::testing::internal::CaptureStderr();
  // Zero files is not an error: the index is built with an empty root, and its database still
  // answers a query, with a count of 0.
  auto empty = ops::build_index_context("", workspace::LoadedWorkspace{});
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "[Core][info][resolution] index built: 0 files, 0 objects at ''\n");
  ASSERT_TRUE(std::holds_alternative<IndexContext>(empty));
  const Json rows = envelope(
      ops::query_sql(std::get<IndexContext>(empty), "SELECT count(*) AS n FROM objects", std::nullopt, std::nullopt));
  EXPECT_EQ(rows["items"][0]["n"], 0);
}

TEST(OpsIndexContext, OversizedWorkspaceIsRefusedFromItsListing) {
  testing::TempDir dir;
  write_workspace(dir, "big", "big");
  // The 10000 files plus the readme from write_workspace make 10001, one over the bound. Dividing
  // by 1000 spreads them over the folders d0 to d9, so f9999 lands in d9.
  for (int i = 0; i < 10000; ++i)
    dir.write("big/d" + std::to_string(i / 1000) + "/f" + std::to_string(i) + ".zym.md", "");
  ::testing::internal::CaptureStderr();
  const Json refused = error_of((dir.path() / "big").string());
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(error_code(refused), "reparse-bound-exceeded");
  EXPECT_EQ(error_message(refused), "workspace at '" + (dir.path() / "big").string() +
                                        "' contains 10001 files, exceeding the 10000 file reparse bound");
  EXPECT_EQ(log.find("index built"), std::string::npos);
}

}  // namespace
}  // namespace zymc
