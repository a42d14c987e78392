/*
 * Exercises three ways to cut a list: by offset and limit, by a plain cap, and by resuming after a
 * cursor key; it also checks how the colon-joined global id of an object is built. Items are
 * compared as dumped JSON text, so content and order both count. Each paging table includes a
 * limit at the 64-bit maximum, which would expose an offset plus limit sum that wraps.
 */
#include "refs/pages.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace refs = zymc::refs;
using zymc::Json;
namespace json = zymc::json;

namespace {

// Item i of the result holds i + 1, so the expected windows can be read as one-based positions.
std::vector<Json> numbers(int n) {
  std::vector<Json> out;
  for (int i = 1; i <= n; ++i) out.emplace_back(i);
  return out;
}

std::string dump_items(const std::vector<Json>& items) { return json::dump(Json(items), false); }

}  // namespace

TEST(Paginate, Windows) {
  constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
  struct Case {
    std::uint64_t limit, offset;
    const char* items;
    bool truncated;
    std::uint64_t remaining;
  };
  // With 5 items, offset 2 and limit 2 keep 3 and 4, and 5 - 2 - 2 = 1 remains. A limit of 0 at
  // offset 0 leaves all 5, while an offset at or past the end leaves 0 instead of wrapping below
  // zero.
  const Case cases[] = {
      {2, 2, "[3,4]", true, 1},         {2, 4, "[5]", false, 0},
      {2, 10, "[]", false, 0},          {0, 0, "[]", true, 5},
      {0, 5, "[]", false, 0},           {5, 0, "[1,2,3,4,5]", false, 0},
      {kMax, 1, "[2,3,4,5]", false, 0}, {1, kMax, "[]", false, 0},
  };
  for (const auto& c : cases) {
    const refs::Paginated page = refs::paginate(numbers(5), c.limit, c.offset);
    EXPECT_EQ(dump_items(page.items), c.items) << c.limit << "/" << c.offset;
    EXPECT_EQ(page.truncated, c.truncated) << c.limit << "/" << c.offset;
    EXPECT_EQ(page.remaining, c.remaining) << c.limit << "/" << c.offset;
    // The requested limit and offset come back unclamped, even when they exceed the list.
    EXPECT_EQ(page.limit, c.limit);
    EXPECT_EQ(page.offset, c.offset);
  }
}

TEST(CapItems, Boundaries) {
  struct Case {
    int length;
    std::uint64_t n;
    std::size_t kept;
    bool truncated;
    std::uint64_t remaining;
  };
  const Case cases[] = {{3, 3, 3, false, 0},
                        {4, 3, 3, true, 1},
                        {0, 3, 0, false, 0},
                        {3, 0, 0, true, 3},
                        {3, std::numeric_limits<std::uint64_t>::max(), 3, false, 0}};
  for (const auto& c : cases) {
    const refs::CappedList capped = refs::cap_items(numbers(c.length), c.n);
    EXPECT_EQ(capped.items.size(), c.kept);
    EXPECT_EQ(capped.truncated, c.truncated);
    EXPECT_EQ(capped.remaining, c.remaining);
  }
  EXPECT_EQ(dump_items(refs::cap_items(numbers(4), 2).items), "[1,2]");
}

TEST(CursorPage, KeysetPaging) {
  // Built anew for each case and out of key order, so the page has to sort by key itself.
  auto pairs = [] { return std::vector<std::pair<std::string, Json>>{{"b", "B"}, {"a", "A"}, {"c", "C"}}; };
  struct Case {
    std::uint64_t limit;
    std::optional<std::string> cursor;
    const char* items;
    bool has_more;
    std::optional<std::string> next;
  };
  // The cursor is the key of the last item returned: a limit of 2 ends on b, and passing b resumes
  // at c. The match is strictly greater, so a cursor past the last key gives an empty page.
  const Case cases[] = {
      {2, std::nullopt, R"(["A","B"])", true, "b"},
      {2, "b", R"(["C"])", false, std::nullopt},
      {2, "zz", "[]", false, std::nullopt},
      {2, "bb", R"(["C"])", false, std::nullopt},  // not a key: resumes at the next greater one
      {2, "", R"(["A","B"])", true, "b"},
      {0, std::nullopt, "[]", true, std::nullopt},  // empty page: no cursor to resume from
      {std::numeric_limits<std::uint64_t>::max(), std::nullopt, R"(["A","B","C"])", false, std::nullopt},
  };
  for (const auto& c : cases) {
    const refs::CursorPage page = refs::cursor_page(pairs(), c.limit, c.cursor);
    EXPECT_EQ(dump_items(page.items), c.items) << c.limit << " " << c.cursor.value_or("<none>");
    EXPECT_EQ(page.has_more, c.has_more) << c.limit << " " << c.cursor.value_or("<none>");
    EXPECT_EQ(page.next_cursor, c.next) << c.limit << " " << c.cursor.value_or("<none>");
    // The total counts the whole list, not what follows the cursor.
    EXPECT_EQ(page.total, 3u);
  }
}

TEST(CursorPage, StableByteOrder) {
  // Equal keys keep their order; bytes compare unsigned, so "é" (0xC3...) sorts after "z",
  // and upper case before lower case; a prefix sorts first.
  std::vector<std::pair<std::string, Json>> pairs{{"z", 1}, {"\xC3\xA9", 2}, {"a", 3}, {"B", 4},
                                                  {"a", 5}, {"ab", 6},       {"", 7}};
  const refs::CursorPage page = refs::cursor_page(std::move(pairs), 10, std::nullopt);
  EXPECT_EQ(dump_items(page.items), "[7,4,3,5,6,1,2]");
  // An empty cursor skips only the empty key.
  std::vector<std::pair<std::string, Json>> again{{"", 1}, {"a", 2}};
  EXPECT_EQ(dump_items(refs::cursor_page(std::move(again), 10, std::string()).items), "[2]");
}

TEST(GlobalId, Forms) {
  struct Case {
    Json object;
    const char* expected;
  };
  // A missing, null or empty wrapped namespace leaves its part empty but keeps both colons.
  const Case cases[] = {
      {Json{{"__workspace", "w"}, {"__namespace", "n"}, {"__id", "x"}}, "w:n:x"},
      {Json{{"__workspace", "w"}, {"__id", "x"}}, "w::x"},
      {Json{{"__workspace", "w"}, {"__namespace", "[[#n]]"}, {"__id", "x"}}, "w:n:x"},
      {Json{{"__namespace", "n"}, {"__id", "x"}}, ":n:x"},
      {Json{{"__workspace", "w"}, {"__namespace", nullptr}, {"__id", "x"}}, "w::x"},
      {Json{{"__workspace", "w"}, {"__namespace", "[[#]]"}, {"__id", "x"}}, "w::x"},
      {Json::array(), "::"},
      {Json("x"), "::"},
  };
  for (const auto& c : cases) EXPECT_EQ(refs::object_global_id(c.object), c.expected) << c.object;
}
