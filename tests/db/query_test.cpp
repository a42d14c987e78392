#include <gtest/gtest.h>

#include <sqlite3.h>

#include "db/query.hpp"
#include "db_test_util.hpp"

namespace zymc::db {
namespace {

using testing::open_db;
using testing::parse_json;
using testing::query;

Json as_json(const QueryResult& r) {
  Json rows = Json::array();
  for (const auto& row : r.rows) rows.push_back(Json(row));
  return Json{{"columns", r.columns}, {"rows", rows}};
}

struct QueryCase {
  const char* text;
  const char* expected;  // {"columns": [...], "rows": [...]}
};

TEST(DbRunQuery, DotCommandsAndValues) {
  IndexDb db = open_db();
  const QueryCase cases[] = {
      {"  .tables \n", R"({"columns": ["name"], "rows": [["edges"], ["objects"]]})"},
      {".schema nope", R"({"columns": ["sql"], "rows": []})"},
      {".help me please",
       R"({"columns": ["command", "description"], "rows": [
           [".tables", "List all tables"],
           [".schema [table]", "Show table schema"],
           [".help", "Show this help"]]})"},
      {"SELECT 1.5, 'x', NULL, x'00', 7, -2",
       R"({"columns": ["1.5", "'x'", "NULL", "x'00'", "7", "-2"],
           "rows": [[1.5, "x", null, null, 7, -2]]})"},
      {"SELECT 9e999 AS big, -9e999 AS small", R"({"columns": ["big", "small"], "rows": [[null, null]]})"},
      {"SELECT CAST(x'ff' AS TEXT) AS t", R"({"columns": ["t"], "rows": [[null]]})"},
      {"SELECT 'é' AS t", R"({"columns": ["t"], "rows": [["é"]]})"},
      {"DELETE FROM edges", R"({"columns": [], "rows": []})"},
      {"SELECT 1 AS one; DELETE FROM objects", R"({"columns": ["one"], "rows": [[1]]})"},
  };
  query(db, "INSERT INTO objects (__workspace, __id) VALUES ('a', 'x')");
  for (const auto& c : cases) {
    auto result = run_query(db, c.text);
    ASSERT_TRUE(result.ok()) << c.text << ": " << result.error();
    EXPECT_EQ(as_json(*result), parse_json(c.expected)) << c.text;
  }
  // Only the first statement ran: the DELETE after "SELECT 1" did nothing.
  EXPECT_EQ(query(db, "SELECT count(*) FROM objects").rows[0][0], Json(1));
}

TEST(DbRunQuery, SchemaOfOneTableAndOfAll) {
  IndexDb db = open_db();
  auto one = query(db, ".schema objects");
  ASSERT_EQ(one.columns, std::vector<std::string>{"sql"});
  ASSERT_EQ(one.rows.size(), 1u);
  EXPECT_TRUE(one.rows[0][0].get<std::string>().starts_with("CREATE TABLE objects (\n"));

  auto all = query(db, "\t.schema");
  ASSERT_EQ(all.columns, (std::vector<std::string>{"name", "sql"}));
  ASSERT_EQ(all.rows.size(), 2u);
  EXPECT_EQ(all.rows[0][0], Json("edges"));
  EXPECT_EQ(all.rows[1][0], Json("objects"));
  EXPECT_EQ(all.rows[1][1], one.rows[0][0]);
}

TEST(DbRunQuery, ParametersBindAsTexts) {
  IndexDb db = open_db();
  query(db, "INSERT INTO objects (__workspace, __id, __kind) VALUES ('a', 'x', 'K'), ('a', 'y', 'L')");
  auto result = query(db, "SELECT __id FROM objects WHERE __workspace = ?1 AND __kind = ?2",
                      {"a", "L"});
  EXPECT_EQ(as_json(result), parse_json(R"({"columns": ["__id"], "rows": [["y"]]})"));
}

struct ErrorCase {
  const char* text;
  std::vector<std::string> params;
  const char* expected;
};

TEST(DbRunQuery, FailuresAreTexts) {
  IndexDb db = open_db();
  const ErrorCase cases[] = {
      {".TABLES", {}, "Unknown command: .TABLES. Try .help"},
      {".tables;", {}, "Unknown command: .tables;. Try .help"},
      {".", {}, "Unknown command: .. Try .help"},
      {"SELECT * FROM objects WHERE __id = ?1", {},
       "Wrong number of parameters passed to query. Got 0, needed 1"},
      {"SELECT ?1, ?2", {"a"}, "Wrong number of parameters passed to query. Got 1, needed 2"},
      {"SELECT 1", {"a", "b", "c"}, "Wrong number of parameters passed to query. Got 1, needed 0"},
      {"SELECT * FROM nope", {}, "no such table: nope"},
      {"SELEC 1", {}, "near \"SELEC\": syntax error"},
  };
  for (const auto& c : cases) {
    auto result = run_query(db, c.text, c.params);
    ASSERT_FALSE(result.ok()) << c.text;
    EXPECT_EQ(result.error(), c.expected) << c.text;
  }
  for (const char* empty : {"", "   ", "-- just a comment", "/* nothing */"}) {
    auto result = run_query(db, empty);
    ASSERT_FALSE(result.ok()) << empty;
    EXPECT_FALSE(result.error().empty());
  }
}

TEST(DbRunQuery, FailedStepReturnsNoPartialRows) {
  IndexDb db = open_db();
  query(db, "INSERT INTO objects (__workspace, __id) VALUES ('a', 'x'), ('a', 'y')");
  auto result = run_query(db, "SELECT CASE WHEN __id = 'y' THEN json('not json') ELSE 1 END "
                              "FROM objects ORDER BY __id");
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "malformed JSON");
}

TEST(DbRunQuery, LimitsEndARunWithAClearError) {
  IndexDb db = open_db();
  constexpr std::size_t kThreeValues =
      sizeof(std::vector<Json>) + 3 + (sizeof(Json) + 4 + 1) + 2 * (sizeof(Json) + 24 + 1);
  const std::string endless = "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) ";
  const std::string thousand = "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 1000) ";
  struct Case {
    std::string text;
    QueryLimits limits;
    std::string error;  // empty: the run succeeds
  };
  const std::vector<Case> cases = {
      {endless + "SELECT count(*) FROM c", {std::chrono::milliseconds(200)}, "query interrupted: time limit of 0.2 s exceeded"},
      {endless + "SELECT x FROM c", {std::chrono::milliseconds(60000), 1000}, "result larger than 1000 rows"},
      {thousand + "SELECT x FROM c", {std::chrono::milliseconds(60000), 1000}, ""},
      {thousand + "SELECT printf('%.*c', 100, 'x') FROM c", {std::chrono::milliseconds(60000), 1000, 1000},
       "result larger than 1000 bytes"},
      // A row costs its list and brackets, each value itself and its JSON text with a comma.
      {thousand + "SELECT NULL, 1, 2.5 FROM c", {std::chrono::milliseconds(60000), 1000, 1000 * kThreeValues}, ""},
      {thousand + "SELECT NULL, 1, 2.5, '' FROM c", {std::chrono::milliseconds(60000), 1000, 1000 * kThreeValues},
       "result larger than " + std::to_string(1000 * kThreeValues) + " bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto result = run_query(db, c.text, {}, c.limits);
    if (c.error.empty()) {
      EXPECT_TRUE(result.ok()) << result.error();
    } else {
      ASSERT_FALSE(result.ok());
      EXPECT_EQ(result.error(), c.error);
    }
    // The connection is left as it was: the next run has its own limits.
    EXPECT_EQ(query(db, "SELECT 1").rows.size(), 1u);
  }
}

// No single statement can build a value past the length bound or run on past the time
// limit, whatever one function call of it would cost: each gets its error.
TEST(DbRunQuery, NoStatementOutrunsItsLimits) {
  IndexDb db = open_db();
  const int engine_bound = sqlite3_limit(db.handle(), SQLITE_LIMIT_LENGTH, -1);
  const std::string too_big = "string or blob too big";
  const std::string too_long = "query interrupted: time limit of 0.5 s exceeded";
  const std::string forty = "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c LIMIT 40) ";
  struct Case {
    std::string text;
    std::string error;  // empty: one row holding null
  };
  const std::vector<Case> cases = {
      {"SELECT length(printf('%.*c', 999999999, 'x'))", too_big},
      {"SELECT length(printf('%.*c', 2147483647, 'x'))", too_big},
      {"SELECT length(printf('%999999999c', 'x'))", too_big},
      {"SELECT length(zeroblob(999999999))", too_big},
      {"SELECT CAST(zeroblob(20000000) AS TEXT)", too_big},
      {"SELECT length(randomblob(999999999))", too_big},
      {"SELECT length(replace(hex(zeroblob(5000000)), '0', 'xx'))", too_big},
      {forty + "SELECT length(group_concat(hex(zeroblob(500000)), '')) FROM c", too_big},
      {"WITH RECURSIVE s(x) AS (SELECT 'x' UNION ALL SELECT x || x FROM s) SELECT max(length(x)) FROM s", too_big},
      {"WITH RECURSIVE s(x) AS (SELECT '' UNION ALL SELECT x || 'x' FROM s) SELECT max(length(x)) FROM s", too_long},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Room enough, however slow the machine, for what ends at the length bound.
    QueryLimits limits;
    limits.time_limit = c.error == too_long ? std::chrono::milliseconds(500) : std::chrono::milliseconds(120000);
    auto result = run_query(db, c.text, {}, limits);
    if (c.error.empty()) {
      ASSERT_TRUE(result.ok()) << result.error();
      EXPECT_EQ(as_json(*result)["rows"], parse_json("[[null]]"));
    } else {
      ASSERT_FALSE(result.ok());
      EXPECT_EQ(result.error(), c.error);
    }
    EXPECT_EQ(query(db, "SELECT 1").rows.size(), 1u);
  }
  // Values up to the bound are built; the connection's own bound is back after the run.
  EXPECT_EQ(query(db, "SELECT length(printf('%.*c', 1000000, 'x'))").rows[0][0], 1000000);
  EXPECT_EQ(sqlite3_limit(db.handle(), SQLITE_LIMIT_LENGTH, -1), engine_bound);
}

// One engine step that takes longer than the whole limit stops the run at the engine's
// next look at its interrupt, not at the next look at the clock some thousand steps on.
TEST(DbRunQuery, OneLongStepEndsTheRunAtTheLimit) {
  IndexDb db = open_db();
  QueryLimits limits;
  limits.time_limit = std::chrono::milliseconds(1);
  // Enough such steps that a timer thread kept waiting by a busy machine still fires among them.
  auto result = run_query(db,
                          "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c LIMIT 1000) "
                          "SELECT length(hex(zeroblob(8000000))) FROM c",
                          {}, limits);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "query interrupted: time limit of 0.001 s exceeded");
  EXPECT_EQ(query(db, "SELECT 1").rows.size(), 1u);
}

// The bound on a value's length never keeps a stored value from being read: it rises to
// twice the longest row of the index.
TEST(DbRunQuery, StoredValuesLongerThanTheBoundAreRead) {
  IndexDb db = open_db();
  const std::string long_text(20u << 20, 'y');
  Json objects = Json::array();
  objects.push_back(Json{{"__workspace", "w"}, {"__id", "big"}, {"__file", "a.zym.md"}, {"text", long_text}});
  testing::sync_ok(db, objects);
  QueryLimits limits;
  limits.time_limit = std::chrono::minutes(10);  // a sanitized build on a busy machine is slow
  auto read = run_query(db, "SELECT length(data), data = data FROM objects ORDER BY data", {}, limits);
  ASSERT_TRUE(read.ok()) << read.error();
  const QueryResult& result = *read;
  ASSERT_EQ(result.rows.size(), 1u);
  EXPECT_EQ(result.rows[0][0], long_text.size() + 11);
  auto built = run_query(db, "SELECT length(zeroblob(999999999))");
  ASSERT_FALSE(built.ok());
  EXPECT_EQ(built.error(), "string or blob too big");
}

// The byte bound counts what the rows really cost: a million rows of 33 small integers,
// within the row bound, are refused long before they could take gigabytes.
TEST(DbRunQuery, TheByteBoundCountsWhatTheRowsCost) {
  IndexDb db = open_db();
  std::string columns = "x";
  for (int i = 1; i < 33; ++i) columns += ", x";
  QueryLimits limits;
  limits.time_limit = std::chrono::minutes(10);  // the bytes, not the time, must end it
  auto result = run_query(
      db, "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c LIMIT 999999) SELECT " + columns + " FROM c",
      {}, limits);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "result larger than 268435456 bytes");
}

}  // namespace
}  // namespace zymc::db
