// printf() and format() on the index connection: the engine's own results, except that a
// "%c" repeat past the length bound is refused before any formatting and a text past the
// bound is an error, not null.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <memory>
#include <string>
#include <vector>

#include "db/bounded_printf.hpp"
#include "db/query.hpp"
#include "db_test_util.hpp"

namespace zymc::db {
namespace {

using testing::open_db;

// The "%c" copies of a format read with integer arguments, as the engine reads them.
std::int64_t repeats(const std::string& format, const std::vector<sqlite3_int64>& ints) {
  sqlite3* conn = nullptr;
  EXPECT_EQ(sqlite3_open(":memory:", &conn), SQLITE_OK);
  std::string sql = "SELECT ?1";
  for (std::size_t i = 0; i < ints.size(); ++i) sql += ", ?" + std::to_string(i + 2);
  sqlite3_stmt* stmt = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(conn, sql.c_str(), -1, &stmt, nullptr), SQLITE_OK);
  sqlite3_bind_text(stmt, 1, format.c_str(), -1, SQLITE_TRANSIENT);
  for (std::size_t i = 0; i < ints.size(); ++i) sqlite3_bind_int64(stmt, static_cast<int>(i + 2), ints[i]);
  EXPECT_EQ(sqlite3_step(stmt), SQLITE_ROW);
  std::vector<sqlite3_value*> args;
  for (std::size_t i = 0; i < ints.size(); ++i) args.push_back(sqlite3_column_value(stmt, static_cast<int>(i + 1)));
  const std::int64_t n = char_repeats(format.c_str(), static_cast<int>(args.size()), args.data(), 1'000'000'000'000);
  sqlite3_finalize(stmt);
  sqlite3_close(conn);
  return n;
}

TEST(DbBoundedPrintf, CountsTheCopiesOfEachCharConversion) {
  struct Case {
    std::string format;
    std::vector<sqlite3_int64> ints;
    std::int64_t copies;
  };
  const std::vector<Case> cases = {
      {"", {}, 0},
      {"%c", {0}, 1},
      {"%.5c", {0}, 5},
      {"%.0c%.1c", {0, 0}, 2},
      {"%.*c", {7, 0}, 7},
      {"%-10.3c", {0}, 3},
      {"%*.*c", {10, 4, 0}, 4},
      {"%999999999c", {0}, 1},
      {"%.*c", {-6, 0}, 6},                   // a negative precision by its size
      {"%.*c", {-2147483648LL, 0}, 1},        // none left: no precision
      {"%.*c", {4294967296LL + 3, 0}, 3},     // taken as a C int
      {"%.*c", {2147483647, 0}, 2147483647},
      {"%.2147483649c", {0}, 1},              // digits wrap as the engine's do
      {"%d%.*c", {5, 9, 0}, 9},               // each conversion takes its argument
      {"%s%*d%.*c", {1, 2, 3, 8, 0}, 8},
      {"%%%n%.4c", {0}, 4},                   // neither takes one
      {"%lld%.3lc%.2llc", {1, 0, 0}, 5},
      {"%l.3c", {0}, 0},                      // "l" takes the conversion's place
      {"%!,+ #0-.3c", {0}, 3},
      {"%.4c%y%.9c", {0, 0}, 4},              // an unknown conversion ends the formatting
      {"%.4c%", {0}, 4},
      {"%.4c%.*", {0, 6}, 4},
      {"abc%.4c", {0}, 4},
      {"%.*c%.*c", {3}, 3 + 1},               // a missing argument counts as 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    EXPECT_EQ(repeats(c.format, c.ints), c.copies);
  }
}

// The same statements on a connection with the engine's own printf() and on the index.
TEST(DbBoundedPrintf, GivesTheEnginesResultsWithinTheBound) {
  IndexDb db = open_db();
  sqlite3* opened = nullptr;
  ASSERT_EQ(sqlite3_open(":memory:", &opened), SQLITE_OK);
  const std::unique_ptr<sqlite3, decltype(&sqlite3_close)> plain(opened, &sqlite3_close);
  const std::vector<std::string> selects = {
      "printf('%d %5.2f %s %q %Q %w %x %X %o %c %e %g %%', 42, 3.14159, 'abc', 'it''s', NULL, 'a\"b', 255, 255, 8, "
      "'xyz', 12345.678, 0.0001)",
      "printf('%-8s|%8s|%08.3f|%+d|% d|%,d', 'ab', 'cd', 2.5, 7, 7, 1234567)",
      "printf('%.*c|%*c|%-*c|%.3c', 5, 'é', 4, 'x', -4, 'y', '')",
      "printf('%!.2s|%!5s|%.1q', 'éèê', 'é', 'abc')",
      "printf('%lld %llx %i %u %p %r', 9223372036854775807, -1, -5, -5, 255, 3)",
      "printf('%.*c', 4294967299, 'x')",
      "printf('%n%c%s', 'x')",
      "printf('%y %d', 1)",
      "printf('a%y')",
      "printf('')",
      "printf('%n')",
      "printf('100%')",
      "printf()",
      "printf(NULL, 1)",
      "printf(12, 3)",
      "printf('%s', zeroblob(3))",
      "printf('%.1000000c', 'x')",
      "format('%s=%d', 'a', 1)",
      "format('%.3c', 'z')",
  };
  for (const std::string& select : selects) {
    SCOPED_TRACE(select);
    const std::string sql = "SELECT quote(" + select + "), typeof(" + select + ")";
    sqlite3_stmt* prepared = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(plain.get(), sql.c_str(), -1, &prepared, nullptr), SQLITE_OK)
        << sqlite3_errmsg(plain.get());
    const std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> stmt(prepared, &sqlite3_finalize);
    ASSERT_EQ(sqlite3_step(stmt.get()), SQLITE_ROW);
    const std::string expected = reinterpret_cast<const char*>(sqlite3_column_text(stmt.get(), 0));
    const std::string expected_type = reinterpret_cast<const char*>(sqlite3_column_text(stmt.get(), 1));
    auto ours = run_query(db, sql);
    ASSERT_TRUE(ours.ok()) << ours.error();
    EXPECT_EQ(ours->rows[0][0], expected);
    EXPECT_EQ(ours->rows[0][1], expected_type);
  }
}

// What the engine's own printf() would repeat past the bound, one append at a time and
// without looking at the interrupt, is refused before it starts; a width past the bound
// and a text too long for it are the same error, where the engine answers null.
TEST(DbBoundedPrintf, RefusesTextsPastTheBound) {
  IndexDb db = open_db();
  QueryLimits limits;
  limits.time_limit = std::chrono::milliseconds(120000);
  const std::vector<std::string> texts = {
      "SELECT length(printf('%.*c', 999999999, 'x'))",
      "SELECT length(printf('%.*c', 2147483647, 'x'))",
      "SELECT length(printf('%.*c', -2147483647, 'x'))",
      "SELECT length(printf('%.2147483647c', 'x'))",
      "SELECT length(format('%.*c', 999999999, 'x'))",
      "SELECT length(printf('%999999999c', 'x'))",
      "SELECT length(printf('%.*c%.*c', 10000000, 'x', 10000000, 'y'))",
      "SELECT length(printf('%.*d', 999999999, 1))",
      "SELECT length(printf('%s%s', hex(zeroblob(5000000)), hex(zeroblob(5000000))))",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    auto result = run_query(db, text, {}, limits);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "string or blob too big");
    EXPECT_EQ(testing::query(db, "SELECT printf('%.3c', 'x')").rows[0][0], "xxx");
  }
}

}  // namespace
}  // namespace zymc::db
