// Workspace-unique block ids and heading lines.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "workspace/block_ids.hpp"

namespace zymc::workspace {
namespace {

Json block(const char* kind, const char* id) { return Json{{"__id", id}, {"__kind", kind}}; }

TEST(BlockIds, FileKeys) {
  struct Case {
    const char* path;
    std::optional<std::string> ns_dir;
    const char* key;
  };
  const std::vector<Case> cases = {
      {"Docs/My File.zym.md", std::nullopt, "docs_my_file"},
      {"a--b.zym.md", std::nullopt, "a_b"},
      {"_x_.zym.md", std::nullopt, "x"},
      {"\xC3\x9C" "ber.zym.md", std::nullopt, "ber"},
      {".zym.md", std::nullopt, "file"},
      {"api/users.zym.md", std::string("api"), "users"},
      {"api/users.zym.md", std::nullopt, "api_users"},
      {"a\\b.zym.md", std::nullopt, "a_b"},
  };
  for (const Case& c : cases) EXPECT_EQ(block_file_key(c.path, c.ns_dir), c.key) << c.path;
}

TEST(BlockIds, DocumentsAndTextBlocksGetPathKeysAndAvoidTakenIds) {
  std::vector<Json> users = {block("__Document", "doc_abc123"), block("__TextBlock", "text_0"),
                             block("__TextBlock", "text_1"), block("User", "doc_orders")};
  std::vector<Json> orders = {block("__Document", "doc_abc123"), block("__TextBlock", "text_0")};
  std::vector<Json> other_ns = {block("Thing", "doc_users")};
  std::vector<Json> plain = {block("Thing", "x")};
  auto tables = assign_block_ids({{"users.zym.md", &users, std::nullopt, std::nullopt},
                                  {"orders.zym.md", &orders, std::nullopt, std::nullopt},
                                  {"ns/x.zym.md", &other_ns, std::string("ns"), std::string("ns")},
                                  {"plain.zym.md", &plain, std::nullopt, std::nullopt}});
  ASSERT_EQ(tables.count("users.zym.md"), 1u);
  EXPECT_EQ(tables["users.zym.md"]["doc_abc123"], "doc_users");
  EXPECT_EQ(tables["users.zym.md"]["text_0"], "text_users_0");
  EXPECT_EQ(tables["users.zym.md"]["text_1"], "text_users_1");
  // The explicit id doc_orders in the same namespace pushes the key to orders_1.
  EXPECT_EQ(tables["orders.zym.md"]["doc_abc123"], "doc_orders_1");
  EXPECT_EQ(tables["orders.zym.md"]["text_0"], "text_orders_1_0");
  EXPECT_EQ(tables.count("plain.zym.md"), 0u);
}

TEST(BlockIds, CollapsingKeysAreNumberedInPathOrder) {
  std::vector<Json> a = {block("__Document", "doc_1")};
  std::vector<Json> b = {block("__Document", "doc_2")};
  auto tables = assign_block_ids({{"a_b.zym.md", &b, std::nullopt, std::nullopt},
                                  {"a-b.zym.md", &a, std::nullopt, std::nullopt}});
  EXPECT_EQ(tables["a-b.zym.md"]["doc_1"], "doc_a_b");
  EXPECT_EQ(tables["a_b.zym.md"]["doc_2"], "doc_a_b_1");
}

// Reading the files in ranges, in any order, gives the same tables: numbering still
// follows path order, and the ids taken by every file are seen before any is numbered.
TEST(BlockIds, RangedReadingGivesTheSameTables) {
  const refs::ParallelFor backwards = [](std::size_t count, const std::function<void(std::size_t)>& work) {
    for (std::size_t i = count; i-- > 0;) work(i);
  };
  std::vector<std::vector<Json>> objects;
  std::vector<BlockIdInput> inputs;
  objects.reserve(60);
  for (int i = 0; i < 60; ++i) {
    const std::string n = std::to_string(i % 30);
    // Two paths per key ("a-bN" and "a_bN"); the last files take "doc_a_bN_1" explicitly.
    objects.push_back({block("__Document", "doc_x"), block("__TextBlock", "text_0"), block("__TextBlock", "text_1")});
    if (i >= 50) objects.back().push_back(block("Thing", ("doc_a_b" + std::to_string(i - 50) + "_1").c_str()));
    inputs.push_back({(i < 30 ? "a-b" : "a_b") + n + ".zym.md", &objects.back(), std::nullopt, std::nullopt});
  }
  const auto expected = assign_block_ids(inputs);
  EXPECT_EQ(expected.at("a-b3.zym.md").at("doc_x"), "doc_a_b3");
  EXPECT_EQ(expected.at("a_b3.zym.md").at("text_1"), "text_a_b3_2_1");
  EXPECT_EQ(expected.at("a_b23.zym.md").at("doc_x"), "doc_a_b23_1");
  EXPECT_EQ(assign_block_ids(inputs, &backwards), expected);
}

// Each namespace numbers its keys on its own, in path order, against the ids its own files
// take, whatever order the inputs come in and whichever namespace is handled first.
TEST(BlockIds, NamespacesAreNumberedApart) {
  const refs::ParallelFor backwards = [](std::size_t count, const std::function<void(std::size_t)>& work) {
    for (std::size_t i = count; i-- > 0;) work(i);
  };
  std::vector<Json> objects[6] = {{block("__Document", "doc_1")},
                                  {block("__Document", "doc_1")},
                                  {block("__Document", "doc_1"), block("Thing", "doc_x")},
                                  {block("__Document", "doc_1")},
                                  {block("__Document", "doc_1")},
                                  {block("Thing", "doc_x_1")}};
  const std::optional<std::string> a("a");
  const std::optional<std::string> b("b");
  const std::vector<BlockIdInput> inputs = {{"b/x.zym.md", &objects[0], b, b},
                                            {"a/x.zym.md", &objects[1], a, a},
                                            {"b/X.zym.md", &objects[2], b, b},
                                            {"x.zym.md", &objects[3], std::nullopt, std::nullopt},
                                            {"a/X.zym.md", &objects[4], a, a},
                                            {"a/t.zym.md", &objects[5], a, a}};
  struct Case {
    const char* path;
    const char* id;
  };
  const std::vector<Case> cases = {
      {"x.zym.md", "doc_x"},      // no namespace: nothing else takes "doc_x"
      {"a/X.zym.md", "doc_x"},    // "X" sorts before "x"
      {"a/x.zym.md", "doc_x_2"},  // "doc_x_1" is taken in a
      {"b/X.zym.md", "doc_x_1"},  // "doc_x" is taken in b
      {"b/x.zym.md", "doc_x_2"},
  };
  for (const refs::ParallelFor* parallel : {static_cast<const refs::ParallelFor*>(nullptr), &backwards}) {
    const auto tables = assign_block_ids(inputs, parallel);
    EXPECT_EQ(tables.size(), cases.size());
    for (const Case& c : cases) {
      ASSERT_EQ(tables.count(c.path), 1u) << c.path;
      EXPECT_EQ(tables.at(c.path).at("doc_1"), c.id) << c.path;
    }
  }
}

TEST(BlockIds, RemapRewritesIdContainerAndContentOnly) {
  IdRemapTable table = {{"doc_x", "doc_users"}, {"text_0", "text_users_0"}};
  Json doc = {{"__id", "doc_x"}, {"content", {"[[#text_0]]", "[[#alice]]", 5}}, {"__parent", "[[#doc_x]]"}};
  remap_object_ids(doc, table);
  EXPECT_EQ(doc["__id"], "doc_users");
  EXPECT_EQ(doc["content"], Json({"[[#text_users_0]]", "[[#alice]]", 5}));
  EXPECT_EQ(doc["__parent"], "[[#doc_x]]");
  Json text = {{"__id", "text_0"}, {"__container", "[[#doc_x]]"}, {"body", "[[#doc_x]]"}};
  remap_object_ids(text, table);
  EXPECT_EQ(text["__container"], "[[#doc_users]]");
  EXPECT_EQ(text["body"], "[[#doc_x]]");
  EXPECT_EQ(json::dump(text, false), R"({"__id":"text_users_0","__container":"[[#doc_users]]","body":"[[#doc_x]]"})");

  for (const char* unchanged : {"[[#ns:doc_x]]", "[[#doc_x.field]]", "doc_x", "[[#doc_x]"}) {
    EXPECT_FALSE(remap_ref_text(unchanged, table).has_value()) << unchanged;
  }
}

TEST(BlockIds, HeadingLines) {
  const std::string text = "intro\n\n## Do it [[a:Task]]\n## Other [[a.b: Task]]\n  # Plain [[c]]\n";
  auto line = [&](const char* id, const char* kind) {
    return find_heading_line(text, Json{{"__id", id}, {"__kind", kind}});
  };
  EXPECT_EQ(line("a", "Task"), 3u);
  EXPECT_EQ(find_heading_line("x\ny\n## Do it [[a: Task]]\n", Json{{"__id", "a"}, {"__kind", "Task"}}), 3u);
  EXPECT_EQ(line("a.b", "Task"), 4u);
  EXPECT_EQ(line("aXb", "Task"), 1u);  // "." is literal
  EXPECT_EQ(line("c", "Note"), 5u);    // the id-only form
  EXPECT_EQ(line("a", "Other"), 1u);   // another kind is not found
  EXPECT_EQ(find_heading_line("#NoBlank [[a]]\n", Json{{"__id", "a"}}), 1u);
}

// Only heading lines are kept once a text is dropped; the search over them finds the
// same line as the search over the whole text.
TEST(BlockIds, HeadingLinesKeptAloneFindTheSameLine) {
  const std::string text =
      "intro [[a: Task]]\r\n\r\n## Do it [[a:Task]]\r\n\xE3\x80\x80# Wide [[w]]\n- x: # [[b]]\n"
      "\t### B [[b: Note]]\n#NoBlank [[c]]\n# C [[c]]";
  const HeadingLines headings = heading_lines(text);
  EXPECT_EQ(headings.numbers, (std::vector<std::uint32_t>{3, 4, 6, 7, 8}));
  EXPECT_EQ(headings.lines[0], "## Do it [[a:Task]]");
  for (const auto& [id, kind] : std::vector<std::pair<const char*, const char*>>{
           {"a", "Task"}, {"w", "X"}, {"b", "Note"}, {"b", "Task"}, {"c", "Y"}, {"zz", "Task"}}) {
    const Json object = {{"__id", id}, {"__kind", kind}};
    EXPECT_EQ(find_heading_line(headings, object), find_heading_line(text, object)) << id << " " << kind;
  }
  EXPECT_EQ(find_heading_line(headings, Json{{"__id", "b"}, {"__kind", "Note"}}), 6u);
  EXPECT_EQ(find_heading_line(headings, Json{{"__id", "c"}}), 8u);
  EXPECT_TRUE(heading_lines("").numbers.empty());
  // A lone CR ends a line, as it does for the parser's line numbers.
  EXPECT_EQ(find_heading_line("x\r# A [[a]]\r\r## B [[b]]\n", Json{{"__id", "b"}}), 4u);
}

}  // namespace
}  // namespace zymc::workspace
