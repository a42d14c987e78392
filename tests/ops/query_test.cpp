/*
 * Checks the SQL operation: which statements may run, how stored queries are found, and how rows
 * are paged. A text starting with '#' is first replaced by the stored query of that id, and the
 * SQL then passes a read-only gate before the engine executes it. Refusals by the gate carry the
 * code not-read-only, while errors from SQLite itself come back as internal-error. Calls go
 * through a local query_sql wrapper that returns the JSON envelope, and log output is captured
 * where the route taken matters.
 */
#include <gtest/gtest.h>

#include <sqlite3.h>

#include "db/query.hpp"
#include "ops/query.hpp"
#include "ops_test_support.hpp"

namespace zymc {
namespace {

using namespace ops_testing;
template <typename... A>
Json query_sql(A&&... a) {
  return envelope(ops::query_sql(std::forward<A>(a)...));
}

struct GateCase {
  std::string sql;
  std::string code;  // empty for success
  std::string message;
};

TEST(OpsQueryGate, StatementsAreJudgedBeforeTheyRun) {
  // Every statement of a text is judged, not just the first: two SELECTs pass, but a SELECT
  // followed by DELETE is refused as Delete. A leading WITH does not decide either, since the
  // statement it introduces does. Text holding only blanks or a comment counts as empty.
  const std::vector<GateCase> cases = {
      {"SELECT 1 AS a", "", ""},
      {"WITH x AS (SELECT 1 AS a) SELECT a FROM x", "", ""},
      {"VALUES (1)", "", ""},
      {"SELECT 1 AS a; SELECT 2 AS b", "", ""},
      {"SELECT __id FROM objects; DELETE FROM objects", "not-read-only", "statement is not read-only: Delete"},
      {"PRAGMA query_only = OFF", "not-read-only", "statement is not read-only: Pragma"},
      {"ATTACH DATABASE ':memory:' AS other", "not-read-only", "statement is not read-only: Attach"},
      {"EXPLAIN SELECT 1", "not-read-only", "statement is not read-only: Explain"},
      {"EXPLAIN QUERY PLAN SELECT * FROM objects", "not-read-only", "statement is not read-only: Explain"},
      {".tables", "not-read-only", "statement is not a read-only query"},
      {"WITH x AS (SELECT 1) DELETE FROM objects", "not-read-only", "statement is not read-only: Delete"},
      {"INSERT INTO objects(__workspace, __id) VALUES ('w', 'x')", "not-read-only",
       "statement is not read-only: Insert"},
      {"UPDATE objects SET __label = 'x'", "not-read-only", "statement is not read-only: Update"},
      {"CREATE TABLE t(a)", "not-read-only", "statement is not read-only: CreateTable"},
      {"DROP TABLE edges", "not-read-only", "statement is not read-only: Drop"},
      {"BEGIN", "not-read-only", "statement is not read-only: Transaction"},
      {"VACUUM", "not-read-only", "statement is not read-only: Vacuum"},
      {"SELECT 1; VACUUM INTO '/tmp/zymc-ops-copy.db'", "not-read-only", "statement is not read-only: Vacuum"},
      {"", "not-read-only", "empty SQL statement"},
      {"  -- nothing but a comment\n", "not-read-only", "empty SQL statement"},
      // A statement that only fails to compile gets the engine's error, as on every road.
      {"garbage words", "internal-error", "query execution error: near \"garbage\": syntax error"},
      {"SELEC 1", "internal-error", "query execution error: near \"SELEC\": syntax error"},
      {"DELET FROM objects", "internal-error", "query execution error: near \"DELET\": syntax error"},
      // Table functions: the reporting pragmas and JSON tables read; others are refused.
      {"SELECT name FROM pragma_table_info('objects')", "", ""},
      {"SELECT count(*) AS n FROM pragma_index_list('objects') JOIN pragma_foreign_key_list('edges')", "", ""},
      {"SELECT i.name FROM pragma_index_list('objects') l, pragma_index_info(l.name) i", "", ""},
      {"SELECT value FROM json_each('[1, 2]')", "", ""},
      {"SELECT count(*) FROM pragma_optimize", "not-read-only", "statement is not read-only: Pragma"},
      {"SELECT * FROM pragma_user_version", "not-read-only", "statement is not read-only: Pragma"},
      {"PRAGMA table_info(objects)", "not-read-only", "statement is not read-only: Pragma"},
      {"UPDATE sqlite_master SET sql = ''", "not-read-only", "statement is not a read-only query"},
  };
  // All cases share one context, so a statement that slipped through and changed the data would
  // show up in the object count checked after the loop.
  IndexContext ctx = context_of(basic_fixture());
  for (const GateCase& c : cases) {
    SCOPED_TRACE(c.sql);
    const Json answer = query_sql(ctx, c.sql, std::nullopt, std::nullopt);
    if (c.code.empty()) {
      EXPECT_EQ(answer.value("success", false), true) << json::dump(answer, false);
    } else {
      EXPECT_EQ(error_code(answer), c.code);
      EXPECT_EQ(error_message(answer), c.message);
    }
  }
  // The table function returns one row per column of edges, so six items mean six columns, with
  // source_id first.
  const Json columns = query_sql(ctx, "SELECT name FROM pragma_table_info('edges')", std::nullopt, std::nullopt);
  EXPECT_EQ(columns["items"][0]["name"], "source_id") << json::dump(columns, false);
  EXPECT_EQ(columns["items"].size(), 6u);
  // Nothing was changed and the connection is writable again for the index's owner.
  const Json count = query_sql(ctx, "SELECT count(*) AS n FROM objects", std::nullopt, std::nullopt);
  EXPECT_EQ(count["items"][0]["n"], 7);
  sqlite3_stmt* stmt = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(ctx.db.handle(), "PRAGMA query_only", -1, &stmt, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(stmt, 0), 0);
  // An unfinalized statement would keep the connection from closing completely when the context is
  // destroyed.
  sqlite3_finalize(stmt);
}

TEST(OpsQueryGate, UnparsedTextIsDeferredOnlyForQueryWords) {
  IndexContext ctx = context_of(basic_fixture());
  ::testing::internal::CaptureStderr();
  // The text cannot be parsed but starts with a query word after its parentheses, so the gate
  // passes it on and relies on the engine's query_only mode. The engine then reports the syntax
  // error, hence internal-error and not not-read-only.
  const Json answer = query_sql(ctx, "((select", std::nullopt, std::nullopt);
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(error_code(answer), "internal-error");
  EXPECT_EQ(error_message(answer).rfind("query execution error: ", 0), 0u) << error_message(answer);
  EXPECT_NE(log.find("[Core][info][query] read-only pre-check deferred to engine query_only (unparseable by sqlite): "),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("[Core][info][query] executing query: ((select\n"), std::string::npos) << log;

  ::testing::internal::CaptureStderr();
  const Json refused = query_sql(ctx, "DELETE FROM objects", std::nullopt, std::nullopt);
  const std::string security = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(error_message(refused), "statement is not read-only: Delete");
  // Comparing the whole log also proves that no "executing query" line was written, so the refused
  // statement never reached the engine.
  EXPECT_EQ(security,
            "[Core][SECURITY][security-rejection] INV-2 read-only denied: statement is not read-only: Delete\n");
}

TEST(OpsQueryGate, PreviewCountsCharactersNotBytes) {
  IndexContext ctx = context_of(basic_fixture());
  // "SELECT '" + 110 two-byte letters + "' AS a" is 124 characters.
  std::string letters;
  // Each letter is two bytes in UTF-8, so the full text is 124 characters but 234 bytes. Counting
  // bytes would cut it far too early, possibly in the middle of a letter.
  for (int i = 0; i < 110; ++i) letters += "\xC3\xA9";
  const std::string long_sql = "SELECT '" + letters + "' AS a";
  ::testing::internal::CaptureStderr();
  (void)query_sql(ctx, long_sql, std::nullopt, std::nullopt);
  const std::string log = ::testing::internal::GetCapturedStderr();
  // The preview keeps 120 characters: 8 before the letters, 110 letters and 2 after them, which is
  // 8 + 220 + 2 = 230 bytes. The dots mark the cut.
  const std::string expected = "executing query: " + long_sql.substr(0, 8 + 220 + 2) + "...\n";
  EXPECT_NE(log.find(expected), std::string::npos) << log;

  const std::string exact(120, ' ');
  // Eight characters plus 112 spaces make exactly 120, the longest text shown whole and without
  // dots. The trailing spaces stay in the log line.
  const std::string sql120 = "SELECT 1" + exact.substr(8);
  ::testing::internal::CaptureStderr();
  (void)query_sql(ctx, sql120, std::nullopt, std::nullopt);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("executing query: " + sql120 + "\n"), std::string::npos);
}

TEST(OpsQuery, StoredQueriesAreLookedUpByExactId) {
  IndexContext ctx = context_of(basic_fixture());
  // Blanks around the whole text are dropped before the '#' is recognised. Blanks after the '#'
  // belong to the id, which is why "# all_objects" below is not found.
  const Json ok = query_sql(ctx, "  #all_objects \n", std::nullopt, std::nullopt);
  ASSERT_EQ(ok.value("success", false), true) << json::dump(ok, false);
  EXPECT_EQ(ok["columns"], json_of(R"(["__id"])"));
  EXPECT_EQ(ok["items"].size(), 7u);

  // Stored SQL passes through the same gate as typed SQL, so keeping a DELETE in the workspace
  // does not make it runnable.
  const Json wipe = query_sql(ctx, "#wipe", std::nullopt, std::nullopt);
  EXPECT_EQ(error_message(wipe), "statement is not read-only: Delete");

  EXPECT_EQ(error_message(query_sql(ctx, "#", std::nullopt, std::nullopt)),
            "Query object '' not found or has no 'sql' field");
  EXPECT_EQ(error_message(query_sql(ctx, "# all_objects", std::nullopt, std::nullopt)),
            "Query object ' all_objects' not found or has no 'sql' field");
  EXPECT_EQ(error_code(query_sql(ctx, "#team", std::nullopt, std::nullopt)), "not-found");
}

TEST(OpsQuery, FirstStoredQueryWithTextSqlWins) {
  // The first object is skipped because its sql is a number, and the second because its kind is
  // "query" and not "Query". The kind is compared with its case here, unlike in the dump filter.
  IndexContext ctx = context_from_objects({
      json_of(R"({"__id": "q", "__kind": "Query", "sql": 5})"),
      json_of(R"({"__id": "q", "__kind": "query", "sql": "SELECT 'lower' AS v"})"),
      json_of(R"({"__id": "q", "__kind": "Query", "sql": "SELECT 'second' AS v"})"),
  });
  const Json answer = query_sql(ctx, "#q", std::nullopt, std::nullopt);
  EXPECT_EQ(answer["items"], json_of(R"([{"v": "second"}])"));
}

TEST(OpsQuery, PagesOfRows) {
  IndexContext ctx = context_of(basic_fixture());
  // Generates the numbers 1 to 1500, so the expected pages do not depend on the fixture's data.
  const std::string rows =
      "WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < 1500) SELECT n FROM c";
  struct Case {
    std::optional<std::uint32_t> limit;
    std::optional<std::uint32_t> offset;
    std::size_t items;
    // The limit actually applied, not the one asked for: none gives 200, 0 gives 1 and 5000 gives
    // 1000.
    std::uint64_t limit_echo;
    bool truncated;
    std::optional<std::uint64_t> remaining;
  };
  // The remaining count is 1500 minus the offset minus the rows returned: 1500 - 1490 - 5 = 5.
  // Offset 1495 with limit 5 ends exactly on the last row, so the page is not truncated. An offset
  // past the end gives an empty page and no error.
  const std::vector<Case> cases = {
      {std::nullopt, std::nullopt, 200, 200, true, 1300},
      {0, std::nullopt, 1, 1, true, 1499},
      {5000, std::nullopt, 1000, 1000, true, 500},
      {5, 1495, 5, 5, false, std::nullopt},
      {5, 1490, 5, 5, true, 5},
      {10, 2000, 0, 10, false, std::nullopt},
  };
  for (const Case& c : cases) {
    // In the trace an absent value prints as 4294967295, because -1 is converted to an unsigned
    // 32-bit number.
    SCOPED_TRACE(::testing::Message() << c.limit.value_or(-1) << "/" << c.offset.value_or(-1));
    const Json page = query_sql(ctx, rows, c.limit, c.offset);
    ASSERT_EQ(page.value("success", false), true);
    EXPECT_EQ(page["items"].size(), c.items);
    EXPECT_EQ(page["limit"], c.limit_echo);
    EXPECT_EQ(page["offset"], c.offset.value_or(0));
    EXPECT_EQ(page["truncated"], c.truncated);
    // The key must be absent, not 0, when nothing remains.
    EXPECT_EQ(page.contains("remaining"), c.remaining.has_value());
    if (c.remaining) {
      EXPECT_EQ(page["remaining"], *c.remaining);
    }
  }
  // Offset 3 skips the rows 1 to 3, so the page holds 4 and 5, and 1500 - 3 - 2 = 1495 rows
  // remain.
  const Json first = query_sql(ctx, rows, 2, 3);
  EXPECT_EQ(
      json::dump(first, false),
      R"({"items":[{"n":4},{"n":5}],"limit":2,"offset":3,"truncated":true,"remaining":1495,"columns":["n"],"success":true})");
}

TEST(OpsQuery, RepeatedColumnNamesKeepFirstPlaceAndLastValue) {
  IndexContext ctx = context_of(basic_fixture());
  const Json answer = query_sql(ctx, "SELECT 1 AS a, 2 AS b, 3 AS a", std::nullopt, std::nullopt);
  // A row is a JSON object, so the second "a" overwrites 1 with 3 while keeping the first
  // position. The columns list is an array and still shows both.
  EXPECT_EQ(json::dump(answer["items"], false), R"([{"a":3,"b":2}])");
  EXPECT_EQ(answer["columns"], json_of(R"(["a","b","a"])"));
}

TEST(OpsQuery, EngineErrorsAreReported) {
  IndexContext ctx = context_of(basic_fixture());
  // The statement is a valid read and passes the gate. The unknown column is noticed only by the
  // engine, whose message is passed on after a fixed prefix.
  const Json answer = query_sql(ctx, "SELECT nope FROM objects", std::nullopt, std::nullopt);
  EXPECT_EQ(error_code(answer), "internal-error");
  EXPECT_EQ(error_message(answer), "query execution error: no such column: nope");
}

}  // namespace
}  // namespace zymc
