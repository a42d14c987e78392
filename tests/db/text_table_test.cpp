/*
 * Compares the text table of a query result byte for byte: with rows, it is a header, a dashed
 * rule and one padded line per row. Results are built from column names and a JSON array of rows,
 * then rendered without a bound and, when there are rows, again at the exact length and one byte
 * below it. The other tests cover padding that outgrows the data, the cost the rows carry
 * themselves, and cells longer than the width asked for.
 */
#include <gtest/gtest.h>

#include "db/text_table.hpp"
#include "db_test_util.hpp"

namespace zymc::db {
namespace {

// Leaves `bytes` at its default: the exact bounds checked below hold only while that default adds
// nothing to the table's length.
QueryResult make(std::vector<std::string> columns, const char* rows_json) {
  QueryResult r;
  r.columns = std::move(columns);
  for (const auto& row : testing::parse_json(rows_json)) {
    r.rows.push_back(row.get<std::vector<Json>>());
  }
  return r;
}

struct TableCase {
  const char* name;
  QueryResult result;
  const char* expected;
};

TEST(DbRenderTable, LinesAndPadding) {
  const TableCase cases[] = {
      {"no rows", make({"a", "b"}, "[]"), "(empty result)\n"},
      {"no rows, no columns", make({}, "[]"), "(empty result)\n"},
      {"last column padded", make({"n"}, "[[1], [22]]"), "n \n--\n1 \n22\n"},
      {"null", make({"a", "b"}, R"([["x", null]])"), "a | b   \n--+-----\nx | NULL\n"},
      {"white space collapsed", make({"c"}, R"([["  a  b\tc\n"]])"), "c     \n------\na b c \n"},
      {"long name sets the width", make({"column"}, R"([["x"]])"),
       "column\n------\nx     \n"},
      {"values as text", make({"v"}, R"([[true], [false], [-3], [2.5], [[1, "a"]], [{"k": null}]])"),
       "v         \n----------\ntrue      \nfalse     \n-3        \n2.5       \n[1,\"a\"]   \n"
       "{\"k\":null}\n"},
      {"floats as the JSON writer prints them", make({"f"}, "[[1.0], [1e20]]"),
       "f   \n----\n1.0 \n1e20\n"},
      {"widths in bytes, padding in characters", make({"e"}, R"([["é"]])"), "e \n--\né \n"},
      {"three columns", make({"id", "kind", "x"}, R"([["a", "Task", 1], ["bb", null, 22]])"),
       "id | kind | x \n---+------+---\na  | Task | 1 \nbb | NULL | 22\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(render_table(c.result), c.expected) << c.name;
    // The bound that is exactly the table's length lets it through; one byte less does not.
    const std::string expected = c.expected;
    if (c.result.rows.empty()) continue;
    EXPECT_EQ(render_table_within(c.result, expected.size()).value(), expected) << c.name;
    auto refused = render_table_within(c.result, expected.size() - 1);
    ASSERT_FALSE(refused.ok()) << c.name;
    EXPECT_EQ(refused.error(), "result larger than " + std::to_string(expected.size() - 1) + " bytes") << c.name;
  }
}

// One long cell pads its whole column: a few hundred rows beside one long text make a
// table far larger than the rows, refused before any of it is built. The rows' own cost
// counts against the same bound.
TEST(DbRenderTable, TheBoundCountsThePaddingAndTheRows) {
  QueryResult result;
  result.columns = {"v"};
  result.rows.push_back({Json(std::string(1u << 20, 'x'))});
  // With its newline each line takes 1048577 bytes, so the header, the rule and 301 rows need
  // 317718831, although these 300 cells hold at most three digits.
  for (int i = 0; i < 300; ++i) result.rows.push_back({Json(i)});
  const std::size_t bound = std::size_t{256} << 20;
  auto refused = render_table_within(result, bound);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "result larger than 268435456 bytes");

  QueryResult small = make({"n"}, "[[1], [22]]");
  ASSERT_TRUE(render_table_within(small, 12).ok());
  // The table is four lines of three bytes, 12 in all; one byte of row cost raises the bound it
  // needs to 13.
  small.bytes = 1;
  EXPECT_FALSE(render_table_within(small, 12).ok());
  EXPECT_EQ(render_table_within(small, 13).value(), "n \n--\n1 \n22\n");
}

TEST(DbRenderTable, CellsAreNeverCut) {
  EXPECT_EQ(format_table_cell("abcdef", 3), "abcdef");
  EXPECT_EQ(format_table_cell("  x \n y ", 0), "x y");
  EXPECT_EQ(format_table_cell("", 2), "  ");
  // Two characters in four bytes: padding to 3 adds one space, where counting bytes would add
  // none.
  EXPECT_EQ(format_table_cell("\xC3\xA9\xC3\xA9", 3), "\xC3\xA9\xC3\xA9 ");
  std::string wide(70000, 'w');
  EXPECT_EQ(render_table(make({"w"}, (R"([[")" + wide + R"("]])").c_str())),
            "w" + std::string(69999, ' ') + "\n" + std::string(70000, '-') + "\n" + wide + "\n");
}

}  // namespace
}  // namespace zymc::db
