/*
 * Checks the plan for renaming an object: a list of proposed text edits, the definition first and
 * then the references, with nothing written to disk. Whole plans are made from the basic fixture,
 * from a small workspace written for the test, or from objects built in memory when a cap has to
 * be reached. The helpers beneath the plan are also called directly: the check of a new id, the
 * replacement of an id within a text, and the mapping from a composed file name to its place on
 * disk.
 */
#include <gtest/gtest.h>

#include "ops/rename_plan.hpp"
#include "ops_test_support.hpp"

namespace zymc {
namespace {

using namespace ops_testing;
template <typename... A>
Json plan_rename(A&&... a) {
  return envelope(ops::plan_rename(std::forward<A>(a)...));
}
using ops::replace_id_token;

TEST(OpsRename, PlansDefinitionAndReferenceEdits) {
  IndexContext ctx = context_of(basic_fixture());
  // Each edit quotes the link as it stands in the source, so "[[#users.email]]" keeps its field
  // part and only the id changes. Two references on different lines are two edits, even when their
  // texts are equal.
  EXPECT_EQ(
      json::dump(plan_rename(ctx, "users", "people"), false),
      R"({"old_id":"users","new_id":"people","edits":[)"
      R"({"file":"schema.zym.md","line":9,"old_text":"[[users: Table]]","new_text":"[[people: Table]]","kind":"definition"},)"
      R"({"file":"schema.zym.md","line":17,"old_text":"[[#users]]","new_text":"[[#people]]","kind":"reference"},)"
      R"({"file":"schema.zym.md","line":18,"old_text":"[[#users.email]]","new_text":"[[#people.email]]","kind":"reference"},)"
      R"({"file":"schema.zym.md","line":20,"old_text":"[[#users]]","new_text":"[[#people]]","kind":"reference"})"
      R"(],"edit_count":4,"truncated":false,"success":true})");

  // Descendants and fields of the renamed object follow it.
  const Json team = plan_rename(ctx, "team", "crew");
  std::vector<std::string> news;
  for (const Json& e : team["edits"]) news.push_back(e["new_text"]);
  // The heading of team.members is not among the edits: it is written as "[[members: List]]",
  // without the parent's id, so it stays right when the parent is renamed.
  EXPECT_EQ(news, (std::vector<std::string>{"[[crew: Group]]", "[[#crew]]", "[[#crew.lead]]", "[[#crew.members]]"}))
      << json::dump(team, true);

  // Renaming to the same id proposes the definition only.
  const Json same = plan_rename(ctx, "users", "users");
  ASSERT_EQ(same["edits"].size(), 1u);
  EXPECT_EQ(same["edits"][0]["old_text"], same["edits"][0]["new_text"]);
}

TEST(OpsRename, LocalIdAlsoRewritesFullDottedReferences) {
  IndexContext ctx = context_of(basic_fixture());
  // "members" is the local id of team.members. In the full reference only the last part may
  // change, giving "team.group"; replacing the whole id would lose the parent.
  const Json plan = plan_rename(ctx, "members", "group");
  EXPECT_EQ(
      json::dump(plan["edits"], false),
      R"([{"file":"schema.zym.md","line":5,"old_text":"[[members: List]]","new_text":"[[group: List]]","kind":"definition"},)"
      R"({"file":"schema.zym.md","line":19,"old_text":"[[#team.members]]","new_text":"[[#team.group]]","kind":"reference"}])");
}

TEST(OpsRename, RefusesBadArguments) {
  IndexContext ctx = context_of(basic_fixture());
  struct Case {
    std::string old_id;
    std::string new_id;
    std::string code;
    std::string message;
  };
  const std::string invalid = "'. Only alphanumeric, dash, underscore, and dot are allowed.";
  // The new id is checked before the old one, so an empty old id with "a b" reports the new id.
  // The old id is taken literally: neither blanks nor a leading # are stripped, and both then
  // match no object.
  const std::vector<Case> cases = {
      {"users", "", "invalid-argument", "new_id must not be empty"},
      {"users", "a b", "invalid-argument", "new_id contains invalid characters: 'a b" + invalid},
      {"users", "ns:a", "invalid-argument", "new_id contains invalid characters: 'ns:a" + invalid},
      {"users", "#a", "invalid-argument", "new_id contains invalid characters: '#a" + invalid},
      {"users", "[a]", "invalid-argument", "new_id contains invalid characters: '[a]" + invalid},
      {"", "a b", "invalid-argument", "new_id contains invalid characters: 'a b" + invalid},
      {"", "ok", "invalid-argument", "old_id must not be empty"},
      {" users", "ok", "not-found", "no object matching ' users' found in workspace"},
      {"#users", "ok", "not-found", "no object matching '#users' found in workspace"},
  };
  for (const Case& c : cases) {
    const Json e = plan_rename(ctx, c.old_id, c.new_id);
    EXPECT_EQ(error_code(e), c.code) << c.old_id << " -> " << c.new_id;
    EXPECT_EQ(error_message(e), c.message) << c.old_id << " -> " << c.new_id;
  }
  // No value means the id is accepted. Letters and digits of any script pass, not just ASCII ones.
  EXPECT_FALSE(ops::validate_new_id("Ünïcode-名前_1.2").has_value());
  EXPECT_FALSE(ops::validate_new_id("٣٤").has_value());
}

TEST(OpsRename, ReplacesOnlyWholeIdTokens) {
  struct Case {
    std::string text;
    std::string old_id;
    std::string expected;
  };
  // A match must not touch a further letter or digit, which rules out "superusers" and "users2",
  // while a dot, a colon or a tab may adjoin it. Only the first whole match is replaced, so a text
  // with two links keeps its second. An empty old id leaves the text unchanged.
  const std::vector<Case> cases = {
      {"[[#users]]", "users", "[[#people]]"},
      {"[[#users.email]]", "users", "[[#people.email]]"},
      {"[[#ns:users]]", "users", "[[#ns:people]]"},
      {"[[#superusers]]", "users", "[[#superusers]]"},
      {"[[#users2]] [[#users]]", "users", "[[#users2]] [[#people]]"},
      {"[[#users]] [[#users]]", "users", "[[#people]] [[#users]]"},
      {"users", "users", "people"},
      {"users\tx", "users", "people\tx"},
      {"[[#users]]", "", "[[#users]]"},
  };
  for (const Case& c : cases) EXPECT_EQ(replace_id_token(c.text, c.old_id, "people"), c.expected) << c.text;
}

TEST(OpsRename, DefinitionTextsFromTheHeadingLineOrFallback) {
  testing::TempDir dir;
  write_workspace(dir, "w", "w");
  dir.write("w/a.zym.md", "# Longer [[thing2: T]]\n\n# Thing [[thing]] and [[thing: T]]\r\n");
  IndexContext ctx = context_of((dir.path() / "w").string());
  const Json plan = plan_rename(ctx, "thing", "item");
  ASSERT_EQ(plan["edits"].size(), 1u) << json::dump(plan, true);
  EXPECT_EQ(plan["edits"][0]["old_text"], "[[thing]]");
  EXPECT_EQ(plan["edits"][0]["new_text"], "[[item]]");

  // The file is gone by the time the plan is made: the fallback texts are proposed.
  fs::remove(dir.path() / "w" / "a.zym.md");
  // With the heading unreadable, the old text is built from the id alone and so lacks the ": T" of
  // the real heading. The line still comes from the index.
  const Json gone = plan_rename(ctx, "thing2", "item");
  EXPECT_EQ(json::dump(gone["edits"], false),
            R"([{"file":"a.zym.md","line":1,"old_text":"[[thing2]]","new_text":"[[item]]","kind":"definition"}])");
}

TEST(OpsRename, CapsEditsAt200) {
  std::vector<Json> objects = {json_of(R"({"__id": "t", "__file": "a", "__line": 0})")};
  // 249 references and the definition make 250 edits: 200 are listed and 50 remain.
  for (int i = 0; i < 249; ++i) {
    objects.push_back(Json{{"__id", "r" + std::to_string(i)},
                           {"__file", "b"},
                           {"__line", 1},
                           {"__references", Json::array({Json{{"target", "#t"}, {"raw", "[[#t]]"}, {"line", i}}})}});
  }
  IndexContext ctx = context_from_objects(std::move(objects));
  const Json plan = plan_rename(ctx, "t", "u");
  EXPECT_EQ(plan["edits"].size(), 200u);
  // Here the count covers only the edits listed, unlike the count of referrers, which covers all.
  EXPECT_EQ(plan["edit_count"], 200);
  EXPECT_EQ(plan["truncated"], true);
  EXPECT_EQ(plan["remaining"], 50);
  EXPECT_EQ(plan["edits"][0]["old_text"], "[[t]]");  // line 0: the fallback
  EXPECT_EQ(plan["edits"][1]["line"], 0);
  EXPECT_EQ(plan["edits"][2]["line"], 1);
}

TEST(OpsRename, ComposedFilesAreFoundInTheLongestPrefix) {
  workspace::LoadedWorkspace ws;
  // b and c share the prefix "ws/sub", which beats the shorter "ws" of a; between equals the later
  // one, c, is taken.
  ws.workspaces = {{"a", "/r1", "ws"}, {"b", "/r2", "ws/sub"}, {"c", "/r3", "ws/sub"}};
  auto built = ops::build_index_context("", std::move(ws));
  // This refers into the result above, which must stay alive as long as the context is used.
  const IndexContext& ctx = std::get<IndexContext>(built);
  EXPECT_EQ(ops::disk_path_of_file(ctx, "ws/sub/x.zym.md"), fs::path("/r3/x.zym.md"));
  EXPECT_EQ(ops::disk_path_of_file(ctx, "ws/y.zym.md"), fs::path("/r1/y.zym.md"));
  // The prefix matches but leaves no file name after it, so there is no path.
  EXPECT_EQ(ops::disk_path_of_file(ctx, "ws/"), std::nullopt);
  EXPECT_EQ(ops::disk_path_of_file(ctx, "other/z.zym.md"), std::nullopt);
  // An empty prefix matches any name. The 0 beside the path is still a match, distinct from no
  // value.
  EXPECT_EQ(ops::composed_disk_path("q.zym.md", {"d", "/r4", ""}),
            std::make_optional(std::make_pair(std::size_t{0}, fs::path("/r4/q.zym.md"))));
}

}  // namespace
}  // namespace zymc
