/*
 * Checks which objects refs::find_duplicate_ids treats as occurrences of one id and what it
 * reports for them. Objects are built mostly with occ, then the returned issues are compared by
 * position, so the order of issues is part of what is tested. In a colliding group the first
 * occurrence gets no issue of its own; later ones do, and every issue lists the locations of the
 * whole group. The last test also runs the overload that takes keys read beforehand and a
 * caller-supplied loop.
 */
#include "refs/duplicate_ids.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace refs = zymc::refs;
using zymc::Json;

namespace {

// Builds one object with its system keys. A null kind, line or ns leaves the key out altogether,
// while an empty id or file is still stored, so tests can tell a missing key from an empty one.
Json occ(const char* id, const char* file, Json line, const char* kind = "Task", const char* ns = nullptr) {
  Json o = Json::object();
  o["__id"] = id;
  if (kind != nullptr) o["__kind"] = kind;
  o["__file"] = file;
  if (!line.is_null()) o["__line"] = line;
  if (ns != nullptr) o["__namespace"] = ns;
  return o;
}

struct Expected {
  std::string file;
  std::int64_t line;
  std::string message;
  std::vector<std::string> locations;
};

// Compares issues position by position. The id field is not compared here, so tests that depend on
// it check it themselves. The size assertion must come first: on a mismatch it leaves this helper
// before the loop can index past the shorter list, but the calling test goes on.
void expect_issues(const std::vector<Json>& objects, const std::vector<Expected>& expected) {
  const auto issues = refs::find_duplicate_ids(objects);
  ASSERT_EQ(issues.size(), expected.size());
  for (std::size_t i = 0; i < issues.size(); ++i) {
    EXPECT_EQ(issues[i].file, expected[i].file) << i;
    EXPECT_EQ(issues[i].line, expected[i].line) << i;
    EXPECT_EQ(issues[i].message, expected[i].message) << i;
    EXPECT_EQ(issues[i].locations, expected[i].locations) << i;
  }
}

}  // namespace

// A group that spans files gets the multiple-files message even where kinds differ, and its
// locations carry no kind. The repeat at a.md:9 is reported too, although it shares its file with
// the first occurrence.
TEST(DuplicateIds, MultipleFiles) {
  expect_issues({occ("x", "a.md", 3), occ("x", "a.md", 9), occ("x", "b.md", 4, "Note")},
                {{"a.md", 9, "Duplicate ID 'x' found in multiple files", {"a.md:3", "a.md:9", "b.md:4"}},
                 {"b.md", 4, "Duplicate ID 'x' found in multiple files", {"a.md:3", "a.md:9", "b.md:4"}}});
  // The workspace is not part of the key: two workspaces of a composition collide.
  Json w1 = occ("x", "w1/a.md", 1);
  w1["__workspace"] = "w1";
  Json w2 = occ("x", "w2/a.md", 2);
  w2["__workspace"] = "w2";
  const auto issues = refs::find_duplicate_ids(std::vector<Json>{w1, w2});
  ASSERT_EQ(issues.size(), 1u);
  EXPECT_EQ(issues[0].file, "w2/a.md");
  EXPECT_EQ(issues[0].id, "x");
}

TEST(DuplicateIds, DifferentKindsInOneFile) {
  expect_issues({occ("x", "a.md", 3, "Task"), occ("x", "a.md", 9, "Note")},
                {{"a.md", 9, "Duplicate ID 'x' with different kinds: Task and Note", {"a.md:Task:3", "a.md:Note:9"}}});
  // A missing kind counts as an empty one that differs from Task, hence the message ending in "and
  // " and the doubled colon in a.md::9.
  expect_issues({occ("x", "a.md", 3, "Task"), occ("x", "a.md", 9, nullptr)},
                {{"a.md", 9, "Duplicate ID 'x' with different kinds: Task and ", {"a.md:Task:3", "a.md::9"}}});
  // Same kind in one file: nothing. A repeat of the first kind among different kinds is
  // not reported either; the other kinds are reported against the first.
  expect_issues({occ("x", "a.md", 3), occ("x", "a.md", 5)}, {});
  expect_issues({occ("x", "a.md", 1, "Task"), occ("x", "a.md", 2, "Task"), occ("x", "a.md", 3, "Note")},
                {{"a.md",
                  3,
                  "Duplicate ID 'x' with different kinds: Task and Note",
                  {"a.md:Task:1", "a.md:Task:2", "a.md:Note:3"}}});
}

TEST(DuplicateIds, WhoTakesPart) {
  // Entries sharing an id differ in file, kind or namespace, so the list would yield issues if
  // these objects took part or namespaces were ignored.
  std::vector<Json> none = {
      occ("x", "a.md", 1, "__Document"),
      occ("x", "b.md", 1, "__Document"),
      occ("y", "a.md", 1, "__TextBlock"),
      occ("y", "b.md", 1, "__TextBlock"),
      occ("z", "a.md", 1, "__ParsingError"),
      occ("z", "b.md", 1, "__ParsingError"),
      occ("", "a.md", 1),
      occ("", "b.md", 1),
      occ("e", "", 1),
      occ("e", "", 2, "Note"),
      Json{{"__id", "f"}},
      Json{{"__id", "f"}, {"__file", 3}},
      Json("not a map"),
      occ("x", "a.md", 1, "T", "a"),
      occ("x", "b.md", 1, "T", "b"),  // different namespaces
  };
  expect_issues(none, {});
  // A wrapped namespace is the same namespace.
  expect_issues({occ("x", "a.md", 1, "T", "[[#a]]"), occ("x", "b.md", 2, "T", "a")},
                {{"b.md", 2, "Duplicate ID 'x' found in multiple files", {"a.md:1", "b.md:2"}}});
}

// The value 1 << 63 is one more than the largest std::int64_t, so it tests the upper bound
// exactly.
TEST(DuplicateIds, LinesAndOrder) {
  // Lines: missing, fractional and out-of-range values are 0, negative ones kept.
  expect_issues({occ("x", "a.md", nullptr), occ("x", "b.md", 2.5), occ("x", "c.md", -4),
                 occ("x", "d.md", Json(std::uint64_t{1} << 63))},
                {{"b.md", 0, "Duplicate ID 'x' found in multiple files", {"a.md:0", "b.md:0", "c.md:-4", "d.md:0"}},
                 {"c.md", -4, "Duplicate ID 'x' found in multiple files", {"a.md:0", "b.md:0", "c.md:-4", "d.md:0"}},
                 {"d.md", 0, "Duplicate ID 'x' found in multiple files", {"a.md:0", "b.md:0", "c.md:-4", "d.md:0"}}});
  // Groups sorted by namespace, then id; no namespace first.
  const std::vector<Json> objects = {
      occ("a", "1.md", 1, "T", "b"), occ("a", "2.md", 1, "T", "b"), occ("b", "1.md", 2, "T", "a"),
      occ("b", "2.md", 2, "T", "a"), occ("z", "1.md", 3),           occ("z", "2.md", 3),
  };
  // Sorting by id alone would give a, b, z; the expected z, b, a shows that the namespace is
  // compared first.
  const auto issues = refs::find_duplicate_ids(objects);
  ASSERT_EQ(issues.size(), 3u);
  EXPECT_EQ(issues[0].id, "z");
  EXPECT_EQ(issues[1].id, "b");
  EXPECT_EQ(issues[2].id, "a");
}

// Groups whose occurrences interleave across the object list still come out whole, in
// byte order of their ids (a lead byte above 0x7F sorts after ASCII), each in load order;
// reading the objects in ranges, in any order, changes nothing.
TEST(DuplicateIds, InterleavedGroupsInByteOrder) {
  std::vector<std::string> ids;
  // The number keeps all 120 ids distinct. Byte order also puts id10 before id2.
  for (int k = 0; k < 120; ++k) ids.push_back((k % 2 == 0 ? "id" : "\xC3\xA9") + std::to_string(k));
  std::vector<Json> objects;
  for (int round = 0; round < 3; ++round) {
    // Occurrences of one id lie 120 positions apart, at k, k + 120 and k + 240.
    for (std::size_t k = 0; k < ids.size(); ++k) {
      const std::string file = "f" + std::to_string(round) + ".md";
      objects.push_back(occ(ids[k].c_str(), file.c_str(), Json(round * 1000 + static_cast<int>(k))));
    }
  }
  std::vector<std::string> sorted = ids;
  std::sort(sorted.begin(), sorted.end());
  std::vector<std::pair<std::string, std::string>> expected;  // (id, file) per issue
  for (const std::string& id : sorted) {
    // The f0.md occurrence comes first and is not reported, which leaves two issues per id, 240 in
    // all.
    expected.emplace_back(id, "f1.md");
    expected.emplace_back(id, "f2.md");
  }
  const refs::ParallelFor backwards = [](std::size_t count, const std::function<void(std::size_t)>& work) {
    // Testing before decrementing visits index 0 and lets a count of 0 run nothing, without
    // wrapping the unsigned index.
    for (std::size_t i = count; i-- > 0;) work(i);
  };
  const std::vector<refs::SystemKeys> keys = refs::read_system_keys_all(objects, &backwards);
  for (const auto& issues : {refs::find_duplicate_ids(objects), refs::find_duplicate_ids(objects, keys, &backwards)}) {
    ASSERT_EQ(issues.size(), expected.size());
    for (std::size_t i = 0; i < issues.size(); ++i) {
      EXPECT_EQ(issues[i].id, expected[i].first) << i;
      EXPECT_EQ(issues[i].file, expected[i].second) << i;
      ASSERT_EQ(issues[i].locations.size(), 3u);
      // The f0.md location must stay first even when the work runs backwards.
      EXPECT_EQ(issues[i].locations[0].substr(0, 6), "f0.md:") << i;
    }
  }
}
