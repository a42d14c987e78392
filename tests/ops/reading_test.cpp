/*
 * Checks the answers of three read operations, outlining a file, describing an object or one of
 * its fields, and finding the objects that refer to an id, down to their exact JSON. Objects come
 * either from the basic fixture, loaded into an index context, or from hand-written lists that
 * isolate one rule. The calls go through small local wrappers that turn an outcome, result or
 * error alike, into the envelope a client would see. Many tests compare whole compact dumps, so a
 * renamed, added or reordered member fails them even when the values stay right.
 */
#include <gtest/gtest.h>

#include "ops/describe.hpp"
#include "ops/outline.hpp"
#include "ops/references.hpp"
#include "ops_test_support.hpp"

namespace zymc {
namespace {

using namespace ops_testing;
// Forwards whatever the operation takes, so the tests keep its own signature. The ops:: qualifier
// matters: without it the name lookup would find this wrapper again.
template <typename... A>
Json describe_object(A&&... a) {
  return envelope(ops::describe_object(std::forward<A>(a)...));
}
template <typename... A>
Json find_references(A&&... a) {
  return envelope(ops::find_references(std::forward<A>(a)...));
}
template <typename... A>
Json outline_file(A&&... a) {
  return envelope(ops::outline_file(std::forward<A>(a)...));
}

// "a(b c) d": the symbol ids with their children in parentheses.
std::string shape(const Json& symbols) {
  std::string out;
  for (const Json& s : symbols) {
    // Each recursion starts with an empty string, so the space goes between siblings and never
    // right after an opening parenthesis.
    if (!out.empty()) out += ' ';
    out += s["id"].get<std::string>();
    if (!s["children"].empty()) out += "(" + shape(s["children"]) + ")";
  }
  return out;
}

TEST(OpsOutline, NestsTheObjectsOfOneFile) {
  IndexContext ctx = context_of(basic_fixture());
  // Blanks, newlines and tabs around the file name are trimmed before it is looked up.
  const Json answer = outline_file(ctx, " \n schema.zym.md\t");
  ASSERT_EQ(answer.value("success", false), true) << json::dump(answer, false);
  EXPECT_EQ(answer["file"], "schema.zym.md");
  EXPECT_EQ(shape(answer["symbols"]), "team(team.members) orders users");
  EXPECT_EQ(json::dump(answer["symbols"][0]["children"][0], false),
            R"({"id":"team.members","kind":"List","name":"Members","line":5,"level":2,"children":[]})");
  EXPECT_EQ(answer["truncated"], false);
  EXPECT_FALSE(answer.contains("remaining"));

  struct Case {
    std::string file;
    std::string code;
    std::string message;
  };
  // Only the ends of the name are trimmed. A leading "./" is not resolved and case counts, so both
  // near misses are not found, and the message quotes the name after trimming: " gone.zym.md "
  // becomes 'gone.zym.md'.
  const std::vector<Case> cases = {
      {" \t ", "invalid-argument", "file must not be empty"},
      {"./schema.zym.md", "not-found", "file './schema.zym.md' not found in workspace"},
      {"Schema.zym.md", "not-found", "file 'Schema.zym.md' not found in workspace"},
      {" gone.zym.md ", "not-found", "file 'gone.zym.md' not found in workspace"},
  };
  for (const Case& c : cases) {
    const Json e = outline_file(ctx, c.file);
    EXPECT_EQ(error_code(e), c.code) << c.file;
    EXPECT_EQ(error_message(e), c.message) << c.file;
  }
}

TEST(OpsOutline, CapsOnlyTheTopLevel) {
  std::vector<Json> objects;
  // One object more than the 200 an outline lists at its top level, so that exactly one is left
  // over as "remaining".
  for (int i = 0; i < 201; ++i) {
    objects.push_back(Json{{"__id", "t" + std::to_string(i)}, {"__file", "f.zym.md"}, {"__line", i + 1}});
  }
  // The empty label makes the outline fall back to the id, which is why the name expected below is
  // "root".
  objects.push_back(Json{{"__id", "root"}, {"__file", "g.zym.md"}, {"__line", 1}, {"__label", ""}});
  // 500 children under a single root: well past 200, but nested symbols do not count towards the
  // cap. They also carry no line.
  for (int i = 0; i < 500; ++i) {
    objects.push_back(Json{{"__id", "k" + std::to_string(i)}, {"__file", "g.zym.md"}, {"__parent", "[[#root]]"}});
  }
  // t1 exists, but in f.zym.md. An outline nests only within one file, so this object must surface
  // at the top level of g.zym.md instead of vanishing.
  objects.push_back(Json{{"__id", "other"}, {"__file", "g.zym.md"}, {"__parent", "[[#t1]]"}});
  IndexContext ctx = context_from_objects(std::move(objects), {"f.zym.md", "g.zym.md", "h.zym.md"});

  const Json wide = outline_file(ctx, "f.zym.md");
  EXPECT_EQ(wide["symbols"].size(), 200u);
  EXPECT_EQ(wide["truncated"], true);
  EXPECT_EQ(wide["remaining"], 1);

  const Json deep = outline_file(ctx, "g.zym.md");
  ASSERT_EQ(deep["symbols"].size(), 2u);  // root, and "other" whose parent is in another file
  EXPECT_EQ(deep["symbols"][0]["name"], "root");
  EXPECT_EQ(deep["symbols"][0]["children"].size(), 500u);
  EXPECT_EQ(deep["symbols"][1]["id"], "other");
  EXPECT_EQ(deep["symbols"][1]["line"], 0);

  // A file that is known but holds no objects is a success with an empty list, not a "not-found"
  // error.
  const Json empty = outline_file(ctx, "h.zym.md");
  EXPECT_EQ(json::dump(empty, false), R"({"file":"h.zym.md","symbols":[],"truncated":false,"success":true})");
}

TEST(OpsDescribe, CardsForObjectsAndFields) {
  IndexContext ctx = context_of(basic_fixture());
  const auto& objects = ctx.workspace.objects;
  // Surrounding blanks and the leading # are dropped from the ref. The keys starting with two
  // underscores become the card's own members and stay out of "fields", which holds the object's
  // values as written.
  EXPECT_EQ(
      json::dump(describe_object(objects, " #users "), false),
      R"({"id":"users","kind":"Table","file":"schema.zym.md","line":9,"namespace":"","workspace":"basic","parent":"",)"
      R"("fields":{"owner":"[[#team]]","email":"text","backup":"[[#team.lead]]"},"success":true})");

  struct Case {
    std::string ref;
    std::string expected;  // compact JSON of the whole answer
  };
  // A ref that names no object as a whole is read as object and field: "team.members.size" gives
  // object "team.members" and field "size". Local ids work too, so "members.size" reaches the same
  // value but echoes "members" as its object_id. An empty field name and a workspace prefix are
  // not understood, and the error then quotes the whole ref.
  const std::vector<Case> cases = {
      {"users.email", R"({"object_id":"users","field":"email","value":"text","type":"string","success":true})"},
      {"users.owner", R"({"object_id":"users","field":"owner","value":"[[#team]]","type":"reference","success":true})"},
      {"members.size", R"({"object_id":"members","field":"size","value":3,"type":"number","success":true})"},
      {"team.members.size", R"({"object_id":"team.members","field":"size","value":3,"type":"number","success":true})"},
      {"users.__kind",
       R"({"success":false,"error":{"code":"not-found","message":"field '__kind' is a system field and cannot be accessed via dot-path"}})"},
      {"users.nope",
       R"({"success":false,"error":{"code":"not-found","message":"field 'nope' not found on object 'users'"}})"},
      {"  nosuch ",
       R"({"success":false,"error":{"code":"not-found","message":"no object matching 'nosuch' found in workspace"}})"},
      {"users.",
       R"({"success":false,"error":{"code":"not-found","message":"no object matching 'users.' found in workspace"}})"},
      {"basic:users.email",
       R"({"success":false,"error":{"code":"not-found","message":"no object matching 'basic:users.email' found in workspace"}})"},
      {" # ", R"({"success":false,"error":{"code":"invalid-argument","message":"ref must not be empty"}})"},
      {"", R"({"success":false,"error":{"code":"invalid-argument","message":"ref must not be empty"}})"},
  };
  for (const Case& c : cases) EXPECT_EQ(json::dump(describe_object(objects, c.ref), false), c.expected) << c.ref;

  // A whole dotted id wins over the field reading, though "team" has a field "members".
  const Json whole = describe_object(objects, "team.members");
  EXPECT_EQ(whole["id"], "team.members");
  EXPECT_EQ(whole["parent"], "[[#team]]");
  EXPECT_EQ(whole["fields"], json_of(R"({"size": 3})"));
}

TEST(OpsDescribe, TypeWordsAndDefaults) {
  // A string counts as a reference when "[[#" opens a link anywhere in it, as in "see [[#x]]
  // here"; "[[x]]" without the # stays a plain string. The second object has a line that is text,
  // "4", which is reported as 0 and not converted.
  const std::vector<Json> objects = {
      json_of(
          R"({"__id": "o", "n": null, "b": false, "f": 1.5, "r": "see [[#x]] here", "s": "[[x]]", "l": [1], "m": {"k": 1}})"),
      json_of(R"({"__id": "bare", "__line": "4"})"),
  };
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"o.n", "null"},   {"o.b", "boolean"}, {"o.f", "number"}, {"o.r", "reference"},
      {"o.s", "string"}, {"o.l", "array"},   {"o.m", "object"},
  };
  for (const auto& [ref, type] : cases) EXPECT_EQ(describe_object(objects, ref)["type"], type) << ref;
  EXPECT_EQ(
      json::dump(describe_object(objects, "bare"), false),
      R"({"id":"bare","kind":"","file":"","line":0,"namespace":"","workspace":"","parent":"","fields":{},"success":true})");
}

TEST(OpsReferences, OneEntryPerReferringObject) {
  IndexContext ctx = context_of(basic_fixture());
  const auto& objects = ctx.workspace.objects;
  EXPECT_EQ(
      json::dump(find_references(objects, "#users", 200, std::nullopt), false),
      R"({"references":[{"file":"schema.zym.md","line":15,"id":"orders","kind":"Table"}],"count":1,"total":1,"truncated":false,"success":true})");
  // A reference to a field of the target counts for the target.
  EXPECT_EQ(texts_of(find_references(objects, "team", 200, std::nullopt)["references"], "id"),
            (std::vector<std::string>{"users"}));
  // A local id is resolved to the full id first.
  EXPECT_EQ(texts_of(find_references(objects, " members ", 200, std::nullopt)["references"], "id"),
            std::vector<std::string>({"orders"}));
  // An unknown id is no error here, unlike in a description: nothing refers to it, so the count is
  // 0.
  EXPECT_EQ(find_references(objects, "nosuch", 200, std::nullopt)["count"], 0);
  for (const char* blank : {"", "  ", "#", " # "}) {
    const Json e = find_references(objects, blank, 200, std::nullopt);
    EXPECT_EQ(error_code(e), "invalid-argument") << blank;
    EXPECT_EQ(error_message(e), "id must not be empty") << blank;
  }
}

TEST(OpsReferences, AmbiguousLocalIdsDoNotCount) {
  // "#dup" could mean a.dup or b.dup, so r counts as a referrer of neither. The entries {"target":
  // 5} and 7 have no usable target and must be skipped without failing. s names the full id twice
  // and still yields one entry.
  const std::vector<Json> objects = {
      json_of(R"({"__id": "a.dup", "__local_id": "dup", "__workspace": "w"})"),
      json_of(R"({"__id": "b.dup", "__local_id": "dup", "__workspace": "w"})"),
      json_of(R"({"__id": "r", "__workspace": "w", "__references": [{"target": "#dup"}, {"target": 5}, 7]})"),
      json_of(R"({"__id": "s", "__workspace": "w", "__references": [{"target": "#a.dup"}, {"target": "#a.dup"}]})"),
  };
  const Json answer = find_references(objects, "a.dup", 200, std::nullopt);
  EXPECT_EQ(texts_of(answer["references"], "id"), (std::vector<std::string>{"s"}));
}

TEST(OpsReferences, PagesOfReferrers) {
  std::vector<Json> objects = {json_of(R"({"__id": "t", "__workspace": "w"})")};
  for (int i = 0; i < 201; ++i) {
    char id[16];
    // The zero padding makes text order equal number order, r000 to r200, so the last id of a page
    // is predictable.
    std::snprintf(id, sizeof id, "r%03d", i);
    objects.push_back(
        Json{{"__id", id}, {"__workspace", "w"}, {"__references", Json::array({Json{{"target", "#t"}}})}});
  }
  const Json first = find_references(objects, "t", 200, std::nullopt);
  EXPECT_EQ(first["references"].size(), 200u);
  // "count" is the number of all referrers, not of those on this page, which holds 200.
  EXPECT_EQ(first["count"], 201);
  EXPECT_EQ(first["truncated"], true);
  // The cursor is the workspace and id of the last entry given out; the next page starts after it,
  // here with r200 alone.
  EXPECT_EQ(first["next_cursor"], "w::r199");
  const Json second = find_references(objects, "t", 200, first["next_cursor"].get<std::string>());
  EXPECT_EQ(texts_of(second["references"], "id"), (std::vector<std::string>{"r200"}));
  EXPECT_EQ(second["total"], 201);
  EXPECT_FALSE(second.contains("next_cursor"));
  // A cursor need not name an existing referrer. Nothing sorts after "zzz", so the page is empty
  // while the count still tells the full number.
  const Json beyond = find_references(objects, "t", 1, std::string("w::zzz"));
  EXPECT_EQ(beyond["references"], Json::array());
  EXPECT_EQ(beyond["count"], 201);
}

}  // namespace
}  // namespace zymc
