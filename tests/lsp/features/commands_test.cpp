/*
 * Sends command requests to a server whose index was built from small Markdown files and compares
 * the JSON answers with expected ones. SetUp writes and indexes the files; a test that adds files
 * the index must know has to index again before it asks. Requests go through run, or through sql
 * when a document sets the scope, and firsts reduces an answer to texts that fit a table of cases.
 * Queries and index copies share the server's one database connection, so tests that might leave
 * something behind check it with expect_clean_connection.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "db/query.hpp"
#include "lsp/discovery.hpp"
#include "lsp/features/commands.hpp"
#include "lsp/fixture.hpp"
#include "lsp/session/json_answers.hpp"
#include "lsp/session/text_sync.hpp"
#include "lsp/sqlite_sync.hpp"
#include "workspace/paths.hpp"

namespace zymc::lsp::features {
namespace {

// Two workspaces in one folder that share an id, each with a reference to it, and a
// stored query in the first.
class CommandsTest : public LspTest {
 protected:
  // Workspace one ends up with five objects (one, a1, shared, q, bare) and one edge, from a1 to
  // its own shared; two holds three (two, b2, shared). Expected counts in the tests rest on these
  // numbers, so a new heading or reference here changes them.
  void SetUp() override {
    LspTest::SetUp();
    write("one/readme.zym.md", "# One [[one: __Workspace]]\n");
    // The object q can be run by its id, while bare has a field but no sql, which gives the
    // stored-query test a case that is found and still fails.
    write("one/a.zym.md",
          "# A1 [[a1: Item]]\n\n- see: [[#shared]]\n\n# Shared [[shared: Item]]\n\n"
          "# Q [[q: Query]]\n\n- sql: SELECT __id FROM objects ORDER BY __id\n\n"
          "# Bare [[bare: Query]]\n\n- x: 1\n");
    write("two/readme.zym.md", "# Two [[two: __Workspace]]\n");
    // With the id shared in both workspaces, a query that leaks out of its scope shows a second
    // row of that name.
    write("two/b.zym.md", "# B2 [[b2: Item]]\n\n- see: [[#shared]]\n\n# Shared [[shared: Item]]\n");
    index_workspaces(*server_, std::vector<WorkspaceFolder>{{uri(), "scratch"}});
    // Drops the messages collected while indexing, so a test that reads the log sees only what it
    // caused itself.
    client_->take();
  }

  // Arguments are positional: for SQL the text comes first, then the document's URI, then the
  // scope. Tests that leave out the document or set the scope call this directly.
  Json run(const std::string& command, Json arguments) {
    Json params = Json::object();
    params["command"] = command;
    params["arguments"] = std::move(arguments);
    return execute_command(*server_, params);
  }

  Json sql(const std::string& text, const std::string& document = "one/a.zym.md") {
    return run("zymc.runSqlQuery", Json::array({text, uri(document)}));
  }

  // The first column of every row, as texts.
  static std::vector<std::string> firsts(const Json& answer) {
    std::vector<std::string> out;
    // An answer without rows becomes a single "error: ..." text, so a failed query shows its
    // message in the comparison instead of reading a key that is not there.
    if (!answer.contains("rows")) return {"error: " + answer.value("error", std::string("?"))};
    // Values that are not strings are written as JSON, so a count of 5 is compared as the text
    // "5".
    for (const Json& row : answer["rows"]) out.push_back(row[0].is_string() ? row[0].get<std::string>() : row[0].dump());
    return out;
  }

  // Nothing of a run stays on the connection: no TEMP object, query_only off.
  void expect_clean_connection() {
    // The lock covers both checks, so no other holder of the mutex can use the connection between
    // them.
    std::lock_guard lock(server_->db.mutex);
    auto temp = db::run_query(server_->db.value, "SELECT COUNT(*) FROM sqlite_temp_master");
    EXPECT_EQ(temp.value().rows[0][0], 0);
    // SQLite refuses changes on a connection while query_only is on, so a value left at 1 would
    // also block later copies into the index.
    auto query_only = db::run_query(server_->db.value, "PRAGMA query_only");
    EXPECT_EQ(query_only.value().rows[0][0], 0);
  }
};

// Whatever the SQL's shape, a query from a document of workspace "one" sees only its rows.
TEST_F(CommandsTest, AQueryFromADocumentSeesItsWorkspaceOnly) {
  using V = std::vector<std::string>;
  struct Case {
    std::string sql;
    V rows;
  };
  // Most results would differ if one table reference escaped the scope. In the HAVING case, one
  // has two Items and two Queries, so both kinds match the inner count of 2; over both workspaces
  // there are four Items and two Queries, and only Query would remain.
  const std::vector<Case> cases = {
      {"SELECT __id FROM objects WHERE __kind = 'Item' ORDER BY __id", {"a1", "shared"}},
      {"select __id from OBJECTS where __kind = 'Item' or __kind = 'Query' order by 1", {"a1", "bare", "q", "shared"}},
      {"SELECT __id FROM \"objects\" WHERE __kind = 'Item' ORDER BY 1", {"a1", "shared"}},
      {"SELECT e.source_id FROM objects o JOIN edges e ON e.target_id = o.__global_id WHERE o.__id = 'shared'",
       {"one::a1"}},
      {"SELECT e.source_id FROM objects o LEFT JOIN edges e ON e.target_id = o.__global_id WHERE o.__id = 'shared'",
       {"one::a1"}},
      {"SELECT e.source_id FROM objects o, edges e WHERE e.target_id = o.__global_id AND o.__id = 'shared'",
       {"one::a1"}},
      {"SELECT e.source_id FROM objects o CROSS JOIN edges e WHERE e.target_id = o.__global_id AND o.__id = 'shared'",
       {"one::a1"}},
      {"SELECT COUNT(*) FROM edges NATURAL JOIN objects", {"5"}},  // joined on __workspace: 1 edge x 5 objects
      {"SELECT COUNT(*) FROM objects a, objects b WHERE a.__id = b.__id AND a.__id = 'shared'", {"1"}},
      {"SELECT __kind FROM objects GROUP BY __kind HAVING COUNT(*) = (SELECT COUNT(*) FROM objects WHERE __kind = "
       "'Query') ORDER BY 1",
       {"Item", "Query"}},
      {"SELECT __id FROM objects WHERE __global_id IN (SELECT target_id FROM edges)", {"shared"}},
      {"SELECT (SELECT COUNT(*) FROM edges)", {"1"}},
      {"SELECT __id FROM (SELECT * FROM objects) WHERE __kind = 'Item' ORDER BY 1", {"a1", "shared"}},
      {"WITH items AS (SELECT __id FROM objects WHERE __kind = 'Item') SELECT __id FROM items ORDER BY 1",
       {"a1", "shared"}},
      {"WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < (SELECT COUNT(*) FROM objects WHERE "
       "__kind = 'Item')) SELECT MAX(x) FROM n",
       {"2"}},
      {"SELECT __id || ':' || row_number() OVER (ORDER BY __id ROWS BETWEEN UNBOUNDED PRECEDING AND CURRENT ROW) "
       "FROM objects WHERE __kind = 'Item'",
       {"a1:1", "shared:2"}},
      {"SELECT COUNT(*) FILTER (WHERE __kind = 'Item') FROM objects", {"2"}},
      {"SELECT __id FROM objects WHERE __kind = 'Item' ORDER BY __file NULLS FIRST, __id", {"a1", "shared"}},
      {"SELECT __global_id FROM objects WHERE __kind = 'Item' UNION SELECT source_id FROM edges ORDER BY 1",
       {"one::a1", "one::shared"}},
      {"SELECT DISTINCT __workspace FROM objects", {"one"}},
      {"SELECT DISTINCT __workspace FROM edges", {"one"}},
      // Written past the views on purpose: every workspace.
      {"SELECT COUNT(*) FROM main.objects WHERE __id = 'shared'", {"2"}},
  };
  for (const Case& c : cases) {
    const Json answer = sql(c.sql);
    EXPECT_EQ(firsts(answer), c.rows) << c.sql;
    // The default false makes an answer without the key fail too.
    EXPECT_EQ(answer.value("success", false), true) << c.sql;
  }
  expect_clean_connection();
}

// Without a document or with the scope "all" the query sees every workspace; a document in
// no workspace is refused, never read as "every workspace". The counts always cover the
// whole index.
TEST_F(CommandsTest, TheScopeIsLiftedOnlyOnRequest) {
  const std::string items = "SELECT __id FROM objects WHERE __kind = 'Item' ORDER BY __id";
  // The list holds shared twice, once for each workspace, which tells the full index from either
  // scope.
  const std::vector<std::string> all = {"a1", "b2", "shared", "shared"};
  EXPECT_EQ(firsts(run("zymc.runSqlQuery", Json::array({items}))), all);
  EXPECT_EQ(firsts(run("zymc.runSqlQuery", Json::array({items, uri("one/a.zym.md"), "all"}))), all);
  // The scope word is matched by exact case: "ALL" does not lift the scope, and the document still
  // limits the query to its workspace.
  EXPECT_EQ(firsts(run("zymc.runSqlQuery", Json::array({items, uri("one/a.zym.md"), "ALL"}))),
            (std::vector<std::string>{"a1", "shared"}));
  // A second argument that is not a string counts as no document, so the query is unscoped rather
  // than refused.
  EXPECT_EQ(firsts(run("zymc.runSqlQuery", Json::array({items, 7}))), all);
  EXPECT_EQ(firsts(sql(items, "two/b.zym.md")), (std::vector<std::string>{"b2", "shared"}));

  // This file lies beside the two workspaces and is not indexed, so a file that exists is refused
  // just as a missing one is.
  write("loose/x.zym.md", "# L [[l: Item]]\n");
  for (const std::string& document :
       {uri("elsewhere.zym.md"), uri("loose/x.zym.md"), std::string("file:///etc/passwd"), std::string(""),
        std::string("untitled:Untitled-1"), std::string("nonsense")}) {
    const Json refused = run("zymc.runSqlQuery", Json::array({items, document}));
    // The second raw string needs its own delimiter x, because the expected text itself contains a
    // parenthesis followed by a quote, which would end a plain raw string early.
    EXPECT_EQ(json::dump(refused, false),
              R"({"success":false,"error":"Document ')" + document +
                  R"x(' is in no workspace: the query is not run (give the scope \"all\" to query every workspace)"})x");
    // The scope "all" is enough by itself: the same documents that were just refused no longer
    // matter once it is given.
    EXPECT_EQ(firsts(run("zymc.runSqlQuery", Json::array({items, document, "all"}))), all) << document;
  }

  const Json answer = sql("SELECT __id FROM objects WHERE __id = 'nothing'");
  EXPECT_EQ(answer["rows"], Json::array());
  EXPECT_EQ(answer["row_count"], 0);
  EXPECT_EQ(answer["table"], "(empty result)\n");
  const Json whole = run("zymc.runSqlQuery", Json::array({"SELECT COUNT(*) FROM objects"}));
  // The query was scoped to one, with five objects, yet its stats report the count of the unscoped
  // query, 5 + 3 = 8.
  EXPECT_EQ(answer["stats"]["objects"], whole["rows"][0][0]);
}

// A workspace that declares the id of one found before it is its own scope: its rows
// never show in the other's queries (nor take the place of the other's rows), and a
// query from it is refused with the clash.
TEST_F(CommandsTest, TwoWorkspacesWithOneIdAreNotOneScope) {
  write("zz-later/readme.zym.md", "# Again [[one: __Workspace]]\n");
  write("zz-later/d.zym.md", "# D1 [[d1: Item]]\n\n- pin: 999\n\n# Shared [[shared: Item]]\n");
  // The index from SetUp does not know the new folder, so a second pass is needed before the clash
  // can appear.
  index_workspaces(*server_, std::vector<WorkspaceFolder>{{uri(), "scratch"}});
  client_->take();

  // The file is selected along with the id because both folders declare one and shared; the id
  // alone would not show whose row was returned.
  const std::string rows = "SELECT __id, __file FROM objects ORDER BY __id";
  const Json scoped = sql(rows, "one/a.zym.md");
  EXPECT_EQ(json::dump(scoped["rows"], false),
            R"([["a1","one/a.zym.md"],["bare","one/a.zym.md"],["one","one/readme.zym.md"],["q","one/a.zym.md"],)"
            R"(["shared","one/a.zym.md"]])");
  // Even without a scope no row comes from zz-later: the later workspace is left out of the SQL
  // index, not merely hidden by the scope of one.
  const Json every = run("zymc.runSqlQuery", Json::array({"SELECT __id, __file FROM objects WHERE __kind = "
                                                          "'__Workspace' OR __file LIKE 'zz-later/%' ORDER BY __file"}));
  EXPECT_EQ(json::dump(every["rows"], false),
            R"([["one","one/readme.zym.md"],["two","two/readme.zym.md"]])");
  const Json refused = sql(rows, "zz-later/d.zym.md");
  EXPECT_EQ(json::dump(refused, false),
            R"({"success":false,"error":"Duplicate workspace ID 'one': the workspace at )" +
                workspace::path_to_slash_string(path("one")) +
                R"x( declares it too and was found first; give this workspace an id of its own (until then SQL )x"
                R"x(queries leave it out)"})x");
}

// Stored queries, dot-commands and the answers without a result.
TEST_F(CommandsTest, StoredQueriesDotCommandsAndFailures) {
  struct Case {
    Json arguments;
    std::string answer;  // compact JSON of the answer without its table and stats
    std::string or_else = {};  // when set: another answer that is as right
  };
  // One leading "#" marks a stored query and the rest is taken literally as its id, so "# q" looks
  // for an id that starts with a space. The query's text may come from another workspace than its
  // scope: q is stored in one, but asked from two it returns b2, shared and two. In the case with
  // 300 rows, the text of 1,000,000 characters pads about 300 table lines, roughly 300,000,000
  // bytes, which is over the bound of 268,435,456.
  const std::vector<Case> cases = {
      {Json::array(), R"({"error":"No SQL query provided"})"},
      {Json::array({nullptr}), R"({"error":"No SQL query provided"})"},
      {Json::array({"#missing"}), R"({"success":false,"error":"Query object 'missing' not found"})"},
      {Json::array({"#"}), R"({"success":false,"error":"Query object '' not found"})"},
      {Json::array({"# q"}), R"({"success":false,"error":"Query object ' q' not found"})"},
      {Json::array({"#bare"}), R"({"success":false,"error":"Query object 'bare' has no 'sql' field"})"},
      {Json::array({"#q", uri("two/b.zym.md")}), R"({"success":true,"columns":["__id"],"rows":[["b2"],["shared"],["two"]],"row_count":3})"},
      {Json::array({".tables", uri("one/a.zym.md")}),
       R"({"success":true,"columns":["name"],"rows":[["edges"],["objects"]],"row_count":2})"},
      {Json::array({"SELEC nothing", uri("one/a.zym.md")}),
       R"({"success":false,"error":"near \"SELEC\": syntax error"})"},
      // Nothing one statement builds passes the length bound.
      {Json::array({"SELECT length(zeroblob(999999999))", uri("one/a.zym.md")}),
       R"({"success":false,"error":"string or blob too big"})"},
      {Json::array({"WITH RECURSIVE s(x) AS (SELECT 'x' UNION ALL SELECT x || x FROM s) SELECT max(length(x)) FROM s"}),
       R"({"success":false,"error":"string or blob too big"})"},
      // The rows and the text table together keep to the byte bound: one long text pads
      // every line of its column. A sanitized build on a busy machine may reach the time
      // limit first.
      {Json::array({"WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c LIMIT 300) "
                    "SELECT CASE x WHEN 1 THEN printf('%.*c', 1000000, 'x') ELSE x END FROM c"}),
       R"({"success":false,"error":"result larger than 268435456 bytes"})",
       R"({"success":false,"error":"query interrupted: time limit of 5 s exceeded"})"},
      {Json::array({"SELECT missing FROM objects", uri("one/a.zym.md")}),
       R"({"success":false,"error":"no such column: missing"})"},
      // The runner's time limit holds here too.
      {Json::array({"WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n) SELECT COUNT(*) FROM n",
                    uri("one/a.zym.md")}),
       R"({"success":false,"error":"query interrupted: time limit of 5 s exceeded"})"},
  };
  for (const Case& c : cases) {
    Json answer = run("zymc.runSqlQuery", c.arguments);
    answer.erase("table");
    answer.erase("stats");
    // The alternative is accepted only as an exact match, so any other failure still reaches the
    // comparison below.
    if (!c.or_else.empty() && answer.dump() == c.or_else) continue;
    // Comparing the dumped text checks the order of the keys as well as their values.
    EXPECT_EQ(answer.dump(), c.answer) << c.arguments.dump();
  }
  // The table includes queries stopped by the time and size limits, so this covers runs that ended
  // midway as well.
  expect_clean_connection();
}

// Nothing that writes runs, scoped or not; the index and the disk stay as they were.
TEST_F(CommandsTest, WritesAreRefused) {
  const std::string copy = path("copy.db").string();
  // The statements reach for the data through the plain names and past them with main., then try
  // schema changes, TEMP objects, a second database file, the connection's own setting, and a
  // write hidden behind a harmless first statement.
  const std::vector<std::string> writes = {
      "DELETE FROM objects",
      "DELETE FROM main.objects",
      "INSERT INTO main.edges (source_id) VALUES ('x')",
      "UPDATE main.objects SET __label = 'x'",
      "DROP VIEW objects",
      "DROP TABLE main.edges",
      "CREATE TEMP TABLE t (x)",
      "CREATE TEMP TRIGGER t BEFORE INSERT ON main.objects BEGIN SELECT 1; END",
      "ATTACH DATABASE '" + copy + "' AS copy",
      "VACUUM INTO '" + copy + "'",
      "PRAGMA query_only = OFF",
      "SELECT 1; DELETE FROM main.objects",
  };
  const Json before = run("zymc.runSqlQuery", Json::array({"SELECT COUNT(*) FROM objects"}));
  for (const std::string& write : writes) {
    // Each statement runs unscoped and scoped, because the name objects stands for the table in
    // one case and for a view in the other.
    for (const Json& arguments : {Json::array({write}), Json::array({write, uri("one/a.zym.md")})}) {
      const Json answer = run("zymc.runSqlQuery", arguments);
      // The default true turns a missing key into a failure; a refusal has to be stated outright.
      EXPECT_EQ(answer.value("success", true), false) << arguments.dump();
      // Checked after each run, so a leftover is noticed before the next statement can cover it
      // up.
      expect_clean_connection();
    }
  }
  EXPECT_FALSE(std::filesystem::exists(copy));
  EXPECT_EQ(run("zymc.runSqlQuery", Json::array({"SELECT COUNT(*) FROM objects"}))["rows"], before["rows"]);
  // The next copy into the index goes through.
  server_->index_dirty = true;
  // The flag was set by hand because no document changed; finding it cleared afterwards is the
  // sign that the copy was completed.
  sync_sqlite(*server_);
  EXPECT_FALSE(server_->index_dirty);
}

// The tree mode comes from the last argument; every entry gets the folder it was found
// in; other command names answer null.
TEST_F(CommandsTest, WorkspaceTreeAndUnknownCommands) {
  struct Case {
    Json arguments;
    std::string mode;
  };
  // With two arguments the last one wins, so "file", "smart" gives smart; a last argument that is
  // not text falls back to namespace.
  const std::vector<Case> cases = {
      {Json::array(), "namespace"},
      {Json::array({"file"}), "file"},
      {Json::array({"file", "smart"}), "smart"},
      {Json::array({7}), "namespace"},
  };
  for (const Case& c : cases) {
    const Json tree = run("zymc.getWorkspaceTree", c.arguments);
    EXPECT_EQ(tree["mode"], c.mode) << c.arguments.dump();
    // This has to be an ASSERT: with an empty list the loop below would check nothing and pass.
    ASSERT_EQ(tree["workspaces"].size(), 2u) << c.arguments.dump();
    // The expected folder is the one handed to index_workspaces, the parent of both workspaces,
    // not the workspace's own root.
    for (const Json& entry : tree["workspaces"]) EXPECT_EQ(entry["projectRoot"], path().string()) << entry.dump();
  }
  // Command names are matched by exact case, so this spelling counts as unknown.
  EXPECT_EQ(run("zymc.getworkspacetree", Json::array()), nullptr);
  EXPECT_EQ(run("zymc.other", Json::array()), nullptr);
}

TEST_F(CommandsTest, DumpIndexReportsInTheLog) {
  auto database = db::open_index_db();
  // A second server with its own empty database shows the report without workspaces. It shares the
  // client, so its message arrives in the same log and is taken out before the next part.
  LspServer bare(client_, std::move(database).value());
  Json params = Json::object();
  params["command"] = "zymc.dumpIndex";
  EXPECT_EQ(execute_command(bare, params), nullptr);
  EXPECT_EQ(client_->log_messages(),
            std::vector<std::string>{"=== ZYMC Workspace Index ===\n\nNo workspaces found!\n=== Open Documents ===\n\n"});
  client_->take();

  // The opened text differs from the file on disk: it has no shared, so two is reported with two
  // objects instead of three while its file count stays 2.
  const std::string text = "# B2 [[b2: Item]]\n";
  did_open(*server_, document_params(uri("two/b.zym.md"), &text));
  // Clears whatever opening the document sent, so the log holds the report alone.
  client_->take();
  EXPECT_EQ(execute_command(*server_, params), nullptr);
  const std::string expected =
      "=== ZYMC Workspace Index ===\n\nWorkspace: 'one'\n  Root: " + path("one").string() +
      "\n  Files: 2\n  Objects (5):\n    - a1 [Item] in one/a.zym.md\n    - bare [Query] in one/a.zym.md\n"
      "    - one [__Workspace] in one/readme.zym.md\n    - q [Query] in one/a.zym.md\n"
      "    - shared [Item] in one/a.zym.md\n\nWorkspace: 'two'\n  Root: " + path("two").string() +
      "\n  Files: 2\n  Objects (2):\n    - b2 [Item] in two/b.zym.md\n    - two [__Workspace] in two/readme.zym.md\n\n"
      "=== Open Documents ===\n\nDocument: " + uri("two/b.zym.md") + "\n  Objects: 1\n    - b2 [Item]\n";
  EXPECT_EQ(client_->log_messages(), std::vector<std::string>{expected});
}

}  // namespace
}  // namespace zymc::lsp::features
