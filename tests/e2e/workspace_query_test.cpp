// `zymc query` from end to end: SQL and stored queries over a workspace index.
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

// A query that starts with "#" is looked up by id among the workspace's Query objects instead of
// being run as SQL. The unknown --lang value must neither fail nor leave a word on standard error.
TEST(WorkspaceQuery, StoredQueryPrintsATable) {
  auto r = run_zymc({"query", fixture_path("workspace/project"), "#users_by_kind", "--lang", "whatever"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, read_file(fixture_path("workspace/expected/project_query_by_kind.txt")));
  EXPECT_EQ(r.err, "");
}

TEST(WorkspaceQuery, JsonFormatAndEmptyResults) {
  const std::string root = fixture_path("workspace/project");
  // Both rows have the same __id, so the sort is on __namespace; without it the order of the rows
  // would be up to the engine and the exact comparison below could fail.
  auto r = run_zymc({"query", root, "SELECT __id, __namespace FROM objects WHERE __kind = 'Resource' ORDER BY __namespace",
                     "-f", "json"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, R"({
  "columns": [
    "__id",
    "__namespace"
  ],
  "rows": [
    [
      "item",
      "api"
    ],
    [
      "item",
      "billing"
    ]
  ]
}
)");
  // WHERE 0 holds for no row. The table form then drops its header and prints a fixed line, while
  // the JSON form still names the columns beside an empty "rows".
  auto empty_table = run_zymc({"query", root, "SELECT __id FROM objects WHERE 0"});
  EXPECT_EQ(empty_table.out, "(empty result)\n");
  auto empty_json = run_zymc({"query", root, "SELECT __id FROM objects WHERE 0", "-f", "json"});
  EXPECT_EQ(empty_json.out, "{\n  \"columns\": [\n    \"__id\"\n  ],\n  \"rows\": []\n}\n");
  // Only the exact word "json" selects JSON.
  auto upper = run_zymc({"query", root, "SELECT 1 AS one", "-f", "JSON"});
  // Cells are padded to the width of their column, the last one too: "1" is followed by two spaces
  // to match the three letters of "one".
  EXPECT_EQ(upper.out, "one\n---\n1  \n");
}

// Two kinds of ending are told apart: a query that was tried and failed gives status 1 and "Error:
// ", a command line that was refused gives status 2 and "error: ". Neither prints to standard
// output.
TEST(WorkspaceQuery, FailuresAndRefusals) {
  const std::string root = fixture_path("workspace/project");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
  };
  // What a lone positional means depends on --with. Without it, the argument is the workspace and
  // the query is missing; with it, the argument is the query, and a second positional turns the
  // first into a workspace, which conflicts. A bare "#" is a look-up of the empty id, not SQL.
  const std::vector<Case> cases = {
      {{"query", root, "#no_sql"}, 1, "Error: Query object 'no_sql' has no 'sql' field\n"},
      {{"query", root, "#plain_note"}, 1, "Error: Query object 'plain_note' not found\n"},
      {{"query", root, "#"}, 1, "Error: Query object '' not found\n"},
      {{"query", root, "SELEC oops"}, 1, "Error: near \"SELEC\": syntax error\n"},
      {{"query", root}, 2, "error: a QUERY is required\n"},
      {{"query", "--with", root}, 2, "error: a QUERY is required\n"},
      {{"query", "--with", root, "a", "b"}, 2,
       "error: a positional WORKSPACE and --with are mutually exclusive; pass every workspace as --with\n"},
      {{"query", "--with", fixture_path("workspace/plain"), "SELECT 1"}, 2,
       "error: --with path is not a workspace: " + fixture_path("workspace/plain") +
           " (no readme.zym.md declaring [[id: __Workspace]])\n"},
  };
  for (const Case& c : cases) {
    auto r = run_zymc(c.args);
    EXPECT_EQ(r.status, c.status) << c.err;
    EXPECT_EQ(r.out, "") << c.err;
    EXPECT_EQ(r.err, c.err);
  }
}

TEST(WorkspaceQuery, WithCompositionRunsTheOnePositionalAsTheQuery) {
  auto r = run_zymc({"query", "-w", fixture_path("workspace/loose/ws_a"), "-w", fixture_path("workspace/loose/ws_b"),
                     "SELECT __workspace, __id, __file FROM objects WHERE __kind = 'Thing' ORDER BY __id"});
  EXPECT_EQ(r.status, 0) << r.err;
  // Widths come from the longest cell: both file paths have 18 characters, so "__file" gets 12
  // spaces after it and its rule is 19 dashes, one of them for the space after the bar.
  EXPECT_EQ(r.out,
            "__workspace | __id | __file            \n"
            "------------+------+-------------------\n"
            "alpha       | a1   | alpha/items.zym.md\n"
            "beta        | b1   | beta/things.zym.md\n");
}

// A suite of its own, since GoogleTest does not let TEST and TEST_F share a suite name. The base
// class supplies dir(), path() and write().
class WorkspaceQueryScratch : public testing::TempDirTest {};

// Both statements that would create a file must end as errors, while a harmless stored query in
// the same workspace still runs.
TEST_F(WorkspaceQueryScratch, StoredQueriesFromTheWorkspaceCannotWriteFiles) {
  const std::string target = path("written.db");
  write("readme.zym.md", "# W [[w: __Workspace]]\n");
  write("q.zym.md", "# Attach [[attach: Query]]\n\n- sql: ATTACH DATABASE '" + target +
                        "' AS x\n\n# Vacuum [[vacuum: Query]]\n\n- sql: VACUUM INTO '" + target +
                        "'\n\n# Tables [[tables: Query]]\n\n- sql: .tables\n");
  for (const char* q : {"#attach", "#vacuum"}) {
    auto r = run_zymc({"query", dir().string(), q});
    EXPECT_EQ(r.status, 1) << q;
    EXPECT_EQ(r.out, "");
    // Just the start of the message is compared, as the two statements need not fail with the same
    // words.
    EXPECT_EQ(r.err.rfind("Error: ", 0), 0u) << r.err;
    // The status alone would not show this: a statement could create the file first and fail
    // afterwards.
    EXPECT_FALSE(fs::exists(target)) << q;
  }
  // ".tables" is a command in the style of the sqlite3 shell, not SQL, and is answered with the
  // names of the two index tables.
  auto tables = run_zymc({"query", dir().string(), "#tables"});
  EXPECT_EQ(tables.status, 0) << tables.err;
  EXPECT_EQ(tables.out, "name   \n-------\nedges  \nobjects\n");
}

// An index large enough that the query reserves memory for its pages up front (some 5 MB)
// holds every row, whole, and finds them through its indexes.
TEST_F(WorkspaceQueryScratch, LargeIndexIsWholeAndFound) {
  // Ten files of 120 tasks give 1200 objects. The phrase has 28 characters, so the loop stops
  // after 143 copies at 4004, and 1200 such bodies come to about 4.8 MB.
  write("readme.zym.md", "# W [[w: __Workspace]]\n");
  std::string prose;
  while (prose.size() < 4000) prose += "words for the size of a row ";
  for (int f = 0; f < 10; ++f) {
    std::string text;
    for (int k = 0; k < 120; ++k) {
      // The file number is part of the id, which keeps ids distinct across the workspace: task 7
      // of file 3 is t3_7.
      const std::string id = "t" + std::to_string(f) + "_" + std::to_string(k);
      text += "# T [[" + id + ": Task]]\n\n- body: " + prose + "\n";
      // Each task links to the next one in its file and the last links to none, so a file gives
      // 119 edges and ten files give the 1190 expected below.
      if (k + 1 < 120) text += "- next: [[#t" + std::to_string(f) + "_" + std::to_string(k + 1) + "]]\n";
      text += "\n";
    }
    write("f" + std::to_string(f) + ".zym.md", text);
  }
  // The first case checks the database's structure, the second that no row is missing or cut
  // short, the third that both ends of each edge are found by __global_id. The filter on Task
  // leaves out the workspace object, which would otherwise add to the count.
  const struct {
    const char* sql;
    const char* out;
  } cases[] = {
      {"PRAGMA integrity_check", "integrity_check\n---------------\nok             \n"},
      {"SELECT COUNT(*) AS n, SUM(length(data) > 4000) AS long FROM objects WHERE __kind = 'Task'",
       "n    | long\n-----+-----\n1200 | 1200\n"},
      {"SELECT COUNT(*) AS n FROM edges e JOIN objects s ON s.__global_id = e.source_id "
       "JOIN objects t ON t.__global_id = e.target_id WHERE s.__kind = 'Task' AND t.__kind = 'Task'",
       "n   \n----\n1190\n"},
  };
  for (const auto& c : cases) {
    auto r = run_zymc({"query", dir().string(), c.sql});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.out) << c.sql;
  }
}

}  // namespace
}  // namespace zymc::e2e
