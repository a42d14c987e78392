/*
 * Checks the three operations that list objects: dump_index, get_tree and search_objects. Each is
 * called through a local wrapper of the same name that turns the result into its JSON envelope, so
 * the assertions cover key names, key order and omitted keys as a client would receive them. All
 * three page in the same way: objects are ordered by global id, a page that is cut short gives the
 * global id of its last entry as next_cursor, and passing that back continues after it. The totals
 * count every match, whatever the page or cursor.
 */
#include <gtest/gtest.h>

#include "ops/dump.hpp"
#include "ops/limits.hpp"
#include "ops/search.hpp"
#include "ops/tree.hpp"
#include "ops_test_support.hpp"

namespace zymc {
namespace {

using namespace ops_testing;
// Forwards its arguments unchanged and wraps the answer, so unqualified calls in the tests yield
// Json and not the operation's own result type.
template <typename... A>
Json dump_index(A&&... a) {
  return envelope(ops::dump_index(std::forward<A>(a)...));
}
template <typename... A>
Json get_tree(A&&... a) {
  return envelope(ops::get_tree(std::forward<A>(a)...));
}
template <typename... A>
Json search_objects(A&&... a) {
  return envelope(ops::search_objects(std::forward<A>(a)...));
}

// The objects vary in how a namespace is written (plain, as a [[#...]] reference, as an empty
// reference, or absent), in the letter case of the kind, and in the type of __line (integer, 3.0,
// text). The tests depend on these differences, so a change here alters the ids and counts
// expected below.
std::vector<Json> namespaced_objects() {
  return {
      json_of(
          R"({"__id": "a", "__kind": "Table", "__workspace": "w", "__namespace": "Store", "__label": "Alpha", "__file": "s.zym.md", "__line": 3, "__level": 1})"),
      json_of(
          R"({"__id": "b", "__kind": "query", "__workspace": "w", "__namespace": "[[#store]]", "__label": "Beta", "__parent": "[[#a]]", "__level": 2, "__line": 3.0})"),
      json_of(R"({"__id": "c", "__kind": "Query", "__workspace": "w", "__namespace": "ÉTÉ", "__line": "7"})"),
      json_of(R"({"__id": "d", "__workspace": "w", "__namespace": "[[#]]", "__parent": ""})"),
      json_of(R"({"__id": "doc", "__kind": "__Document", "__workspace": "w"})"),
      json_of(R"({"__id": "text_1", "__kind": "__TextBlock", "__workspace": "w"})"),
      json_of(R"({"__id": "e", "__kind": "__document", "__workspace": "w"})"),
  };
}

TEST(OpsDump, FiltersCompareAsciiCaseInsensitively) {
  IndexContext ctx = context_from_objects(namespaced_objects(), {"s.zym.md", "t.zym.md", "u.zym.md"});
  struct Case {
    std::optional<std::string> ns;
    std::optional<std::string> kind;
    std::vector<std::string> ids;
  };
  // Stored references are unwrapped before the comparison, so "STORE" finds both "Store" and
  // "[[#store]]", but the filter itself is not unwrapped and "[[#store]]" finds nothing. Only
  // ASCII letters ignore case: "ÉtÉ" matches "ÉTÉ" because just the t differs, while "été" does
  // not. An empty filter selects objects whose value is empty, unlike nullopt, which does not
  // filter.
  const std::vector<Case> cases = {
      {"STORE", std::nullopt, {"a", "b"}},
      {"[[#store]]", std::nullopt, {}},
      {"été", std::nullopt, {}},
      {"ÉtÉ", std::nullopt, {"c"}},
      {"", std::nullopt, {"d", "doc", "e", "text_1"}},
      {std::nullopt, "query", {"b", "c"}},
      {std::nullopt, "", {"d"}},
      {"store", "QUERY", {"b"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ns.value_or("-") + "/" + c.kind.value_or("-"));
    const Json answer = dump_index(ctx, c.ns, c.kind, std::nullopt, std::nullopt);
    EXPECT_EQ(texts_of(answer["objects"], "__id"), c.ids);
    EXPECT_EQ(answer["object_count"], c.ids.size());
    EXPECT_EQ(answer["total"], c.ids.size());
  }
}

TEST(OpsDump, PagesObjectsAndCapsFiles) {
  IndexContext ctx = context_from_objects(namespaced_objects(), {"s.zym.md", "t.zym.md", "u.zym.md"});
  // The limit of 1 applies to files as well as objects: one of three files is listed and
  // files_remaining is 2. The first object is d because its global id "w::d" has an empty
  // namespace, and ':' sorts before letters.
  const Json first = dump_index(ctx, std::nullopt, std::nullopt, 1, std::nullopt);
  EXPECT_EQ(first["root"], "/nowhere");
  EXPECT_EQ(first["workspace_id"], "w");
  EXPECT_EQ(first["file_count"], 3);
  EXPECT_EQ(first["files"], json_of(R"(["s.zym.md"])"));
  EXPECT_EQ(first["files_truncated"], true);
  EXPECT_EQ(first["files_remaining"], 2);
  EXPECT_EQ(first["next_cursor"], "w::d");
  std::vector<std::string> keys;
  for (const auto& [key, value] : first.items()) keys.push_back(key);
  // Comparing the keys as a list pins their order too, with "success" added last.
  EXPECT_EQ(keys,
            (std::vector<std::string>{"root", "workspace_id", "file_count", "object_count", "files", "objects", "total",
                                      "truncated", "files_truncated", "next_cursor", "files_remaining", "success"}));

  // "~" sorts after each global id here, so the page is empty and is not marked as truncated. The
  // total stays 7, and all three files are still listed, because the cursor moves only through
  // objects.
  const Json beyond = dump_index(ctx, std::nullopt, std::nullopt, 5000, std::string("~"));
  EXPECT_EQ(beyond["objects"], Json::array());
  EXPECT_EQ(beyond["truncated"], false);
  EXPECT_FALSE(beyond.contains("next_cursor"));
  EXPECT_EQ(beyond["total"], 7);
  EXPECT_EQ(beyond["files"].size(), 3u);
  EXPECT_FALSE(beyond.contains("files_remaining"));

  // Walking the cursor visits every object once.
  std::vector<std::string> seen;
  std::optional<std::string> cursor;
  // Seven objects in pages of two need four rounds. The guard keeps a cursor that fails to advance
  // from looping forever.
  for (int guard = 0; guard < 20; ++guard) {
    const Json page = dump_index(ctx, std::nullopt, std::nullopt, 2, cursor);
    for (const Json& o : page["objects"]) seen.push_back(o["__id"]);
    if (!page.contains("next_cursor")) break;
    cursor = page["next_cursor"].get<std::string>();
  }
  EXPECT_EQ(seen.size(), 7u);
}

// An empty root path is written as null, and next_cursor and files_remaining are left out instead
// of being given empty values.
TEST(OpsDump, CompositionHasNoRootOrId) {
  workspace::LoadedWorkspace ws;
  auto outcome = ops::build_index_context("", std::move(ws));
  const Json answer =
      dump_index(std::get<IndexContext>(outcome), std::nullopt, std::nullopt, std::nullopt, std::nullopt);
  EXPECT_EQ(
      json::dump(answer, false),
      R"({"root":null,"workspace_id":"","file_count":0,"object_count":0,"files":[],"objects":[],"total":0,"truncated":false,"files_truncated":false,"success":true})");
}

TEST(OpsTree, NodesLeaveOutDocumentsAndKeepStoredTexts) {
  const std::vector<Json> objects = namespaced_objects();
  const Json page = get_tree(objects, std::nullopt, 200, std::nullopt);
  // Kinds "__Document" and "__TextBlock" are left out by exact spelling, which is why e, with
  // "__document", stays. Order follows the global id byte by byte: the empty namespaces come
  // first, then "Store" before "store", then "ÉTÉ".
  EXPECT_EQ(texts_of(page["nodes"], "id"), (std::vector<std::string>{"d", "e", "a", "b", "c"}));
  EXPECT_EQ(page["total"], 5);
  // The namespace is unwrapped while the parent keeps its stored [[#a]] form. The line is 0
  // although the object has 3.0, since only an integer counts as a line.
  EXPECT_EQ(
      json::dump(page["nodes"][3], false),
      R"({"id":"b","global_id":"w:store:b","kind":"query","label":"Beta","namespace":"store","file":"","line":0,"level":2,"parent":"[[#a]]"})");
  // An empty __parent drops the key altogether, and a missing label stays empty and is not
  // replaced by the id.
  EXPECT_EQ(json::dump(page["nodes"][0], false),
            R"({"id":"d","global_id":"w::d","kind":"","label":"","namespace":"","file":"","line":0,"level":0})");
  EXPECT_EQ(page["nodes"][4]["line"], 0);  // a text line is no line

  const Json store = get_tree(objects, std::string("sTore"), 200, std::nullopt);
  EXPECT_EQ(texts_of(store["nodes"], "namespace"), (std::vector<std::string>{"Store", "store"}));
}

TEST(OpsTree, PagesByGlobalId) {
  std::vector<Json> objects;
  for (int i = 0; i < 450; ++i) {
    char id[16];
    // Padding to three digits makes text order equal to number order, so the 450 objects split
    // into pages of 200, 200 and 50.
    std::snprintf(id, sizeof id, "n%03d", i);
    objects.push_back(Json{{"__id", id}, {"__workspace", "w"}, {"__kind", "T"}});
  }
  std::optional<std::string> cursor;
  std::vector<std::size_t> sizes;
  for (int guard = 0; guard < 5; ++guard) {
    const Json page = get_tree(objects, std::nullopt, 200, cursor);
    EXPECT_EQ(page["total"], 450);
    sizes.push_back(page["nodes"].size());
    if (!page["truncated"].get<bool>()) {
      EXPECT_FALSE(page.contains("next_cursor"));
      break;
    }
    // The cursor is the global id of the last node returned, so the next page starts just after
    // it.
    EXPECT_EQ(page["next_cursor"], page["nodes"].back()["global_id"]);
    cursor = page["next_cursor"].get<std::string>();
  }
  EXPECT_EQ(sizes, (std::vector<std::size_t>{200, 200, 50}));
}

TEST(OpsSearch, MatchesIdOrLabelIgnoringCase) {
  IndexContext ctx = context_of(basic_fixture());
  // The query is trimmed before matching. A query that is blank after trimming is refused, as the
  // " \t" case shows, instead of matching everything.
  const Json users = search_objects(ctx, "  USERS \n", std::nullopt, std::nullopt, std::nullopt);
  EXPECT_EQ(json::dump(users["items"], false),
            R"([{"id":"users","name":"Users","kind":"Table","file":"schema.zym.md","line":9,"namespace":""}])");

  const Json team = search_objects(ctx, "Team", std::nullopt, std::nullopt, std::nullopt);
  // Matching is by part of the text, so "Team" also finds team.members.
  EXPECT_EQ(texts_of(team["items"], "id"), (std::vector<std::string>{"team", "team.members"}));

  const Json blank = search_objects(ctx, " \t", std::nullopt, std::nullopt, std::nullopt);
  EXPECT_EQ(error_code(blank), "invalid-argument");
  EXPECT_EQ(error_message(blank), "query must not be empty");
}

// "ß" is not expanded to "ss", so each spelling of the street finds only its own object. The Greek
// query ends in the final form of sigma and must still find the id written with a capital sigma.
TEST(OpsSearch, LowerCasingMapsLettersOneByOne) {
  IndexContext ctx = context_from_objects({
      json_of(R"({"__id": "s1", "__label": "Straße", "__workspace": "w"})"),
      json_of(R"({"__id": "s2", "__label": "STRASSE", "__workspace": "w"})"),
      json_of(R"({"__id": "s3", "__label": "", "__workspace": "w", "__namespace": "[[#Zone]]"})"),
      json_of(R"({"__id": "ΟΔΟΣ", "__workspace": "w"})"),
  });
  EXPECT_EQ(texts_of(search_objects(ctx, "straße", std::nullopt, std::nullopt, std::nullopt)["items"], "id"),
            (std::vector<std::string>{"s1"}));
  EXPECT_EQ(texts_of(search_objects(ctx, "strasse", std::nullopt, std::nullopt, std::nullopt)["items"], "id"),
            (std::vector<std::string>{"s2"}));
  EXPECT_EQ(texts_of(search_objects(ctx, "οδος", std::nullopt, std::nullopt, std::nullopt)["items"], "id"),
            (std::vector<std::string>{"ΟΔΟΣ"}));
  // An object with an empty label shows its id as the name, and its namespace is given unwrapped
  // but in its stored case.
  const Json zone = search_objects(ctx, "S3", std::string("zone"), std::nullopt, std::nullopt);
  EXPECT_EQ(json::dump(zone["items"], false),
            R"([{"id":"s3","name":"s3","kind":"","file":"","line":0,"namespace":"Zone"}])");
}

TEST(OpsSearch, PagesOfMatches) {
  std::vector<Json> objects;
  // The ids are given out of order, and x does not match. In the pages "M1" comes before "m2":
  // matching ignores case, but ordering compares bytes.
  for (const char* id : {"m5", "M1", "m2", "x", "m3", "m4"})
    objects.push_back(Json{{"__id", id}, {"__workspace", "w"}});
  IndexContext ctx = context_from_objects(std::move(objects));
  std::vector<std::vector<std::string>> pages;
  std::optional<std::string> cursor;
  for (int guard = 0; guard < 5; ++guard) {
    const Json page = search_objects(ctx, "m", std::nullopt, 2, cursor);
    EXPECT_EQ(page["total"], 5);
    pages.push_back(texts_of(page["items"], "id"));
    if (!page.contains("next_cursor")) break;
    cursor = page["next_cursor"].get<std::string>();
  }
  EXPECT_EQ(pages, (std::vector<std::vector<std::string>>{{"M1", "m2"}, {"m3", "m4"}, {"m5"}}));
  // A limit of 0 is raised to 1, so a page cannot come back empty while matches remain.
  EXPECT_EQ(search_objects(ctx, "m", std::nullopt, 0, std::nullopt)["items"].size(), 1u);
  EXPECT_EQ(search_objects(ctx, "m", std::nullopt, 5000, std::nullopt)["items"].size(), 5u);
}

}  // namespace
}  // namespace zymc
