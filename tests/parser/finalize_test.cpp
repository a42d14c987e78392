/*
 * Checks what happens when an object is finished and how ids of children are formed. A record is
 * turned into a JSON map whose less common keys appear only when needed, and that map is stored
 * under its id in the parse state. When the id is already taken, the newer map wins, and the
 * outcome for the older one depends on whether it carries a line. Child ids are tested apart from
 * this, against a table of stored objects.
 */
#include <gtest/gtest.h>

#include "parser/state.hpp"

namespace zymc::parser {
namespace {

ObjectRecord record(const std::string& id, std::uint32_t line) {
  ObjectRecord r;
  r.id = id;
  r.line = line;
  r.level = 1;
  return r;
}

TEST(FinalizeObject, KeysOnlyInTheirUnusualState) {
  ObjectRecord r = record("a", 3);
  // Passes a copy, because the record is changed and converted again below.
  Json plain = object_record_map(ObjectRecord(r));
  EXPECT_EQ(json::dump(plain, false), R"({"__id":"a","__kind":"__Object","__level":1,"__line":3})");

  // An empty local id still counts as set and is printed, unlike the unset one above. The kind is
  // emptied so that the field named "__kind" supplies the value in the output.
  r.local_id = "";
  r.label = "A";
  r.kind = "";
  r.has_explicit_id = false;
  r.is_array_element = true;
  r.fields.set("__kind", "shadow");
  r.fields.set("x", 1);
  r.types.set("x", "number");
  r.set_position("x", {4, 2});
  EXPECT_EQ(json::dump(object_record_map(std::move(r)), false),
            R"({"__id":"a","__local_id":"","__label":"A","__kind":"shadow","x":1,"__types":{"x":"number"},)"
            R"("__level":1,"__line":3,"__has_explicit_id":false,"__is_array_element":true,)"
            R"("__positions":{"x":{"line":4,"col":2}}})");
}

TEST(FinalizeObject, RepeatedIdsAreSetAsideWithErrors) {
  ParseState st;
  st.errors.push_back(Json::object());  // an earlier error counts in the numbering
  finalize_object(st, record("a", 3));
  finalize_object(st, record("a", 10));
  finalize_object(st, record("a", 20));
  ASSERT_EQ(st.objects.entries().size(), 1u);
  EXPECT_EQ(st.objects.find("a")->at("__line"), 20);
  ASSERT_EQ(st.displaced_objects.size(), 2u);
  EXPECT_EQ(st.displaced_objects[0]["__line"], 3);
  EXPECT_EQ(st.displaced_objects[1]["__line"], 10);
  ASSERT_EQ(st.errors.size(), 3u);
  // The error's own id is built from the repeated id, and its "line" is that of the repeat, while
  // the message names the first definition.
  EXPECT_EQ(json::dump(st.errors[1], false),
            R"j({"__id":"__error_dup_a","__kind":"__ParsingError","type":"duplicate_id",)j"
            R"j("message":"Duplicate ID 'a' (first defined on line 3)","object":"[[#a]]","line":10})j");
  EXPECT_EQ(st.errors[2]["message"], "Duplicate ID 'a' (first defined on line 3)");
  EXPECT_EQ(st.errors[2]["line"], 20);
  // One earlier error plus two duplicates makes three, so the next number is 3.
  EXPECT_EQ(st.next_error_id(), "error_3");
}

TEST(FinalizeObject, MapsWithoutLineAreReplacedSilently) {
  ParseState st;
  st.objects.put("p", Json::parse(R"({"__id":"p","__kind":"K"})"));
  // A second entry lets the order check below tell replacement in place from removal and
  // appending.
  st.objects.put("q", Json::parse(R"({"__id":"q"})"));
  finalize_object(st, record("p", 5));
  EXPECT_TRUE(st.errors.empty());
  EXPECT_TRUE(st.displaced_objects.empty());
  EXPECT_EQ(st.objects.entries().front().first, "p") << "the id keeps its first place";
  EXPECT_EQ(st.objects.find("p")->at("__line"), 5);
}

TEST(FinalizeObject, UnreadableFirstLineReportsZero) {
  ParseState st;
  // A "__line" that is present but not a number still makes this a reported duplicate, unlike a
  // missing one; the line is then given as 0.
  st.objects.put("a", Json::parse(R"({"__id":"a","__line":"three"})"));
  finalize_object(st, record("a", 8));
  ASSERT_EQ(st.errors.size(), 1u);
  EXPECT_EQ(st.errors[0]["message"], "Duplicate ID 'a' (first defined on line 0)");
}

TEST(ChildDotPathId, Rules) {
  ObjectTable objects;
  objects.put("users", Json::parse(R"({"__id":"users","__kind":"Table"})"));
  objects.put("ws", Json::parse(R"({"__id":"ws","__kind":"__Workspace"})"));
  objects.put("alias", Json::parse(R"({"__id":"real.id"})"));
  struct Case {
    std::string parent;
    std::string local;
    std::optional<std::string> field;
    std::string id;
    bool has_local;
  };
  // A field name goes between parent and local id, but not when it repeats the parent's id; the
  // dotted field "a.b" stands in for the parent. A workspace parent adds no prefix and yields no
  // local id. The stored "__id" outranks the lookup key, so "alias" gives "real.id.c", while an
  // unknown parent is used as given.
  const Case cases[] = {
      {"users", "address", std::nullopt, "users.address", true},
      {"users", "columns_0", "columns", "users.columns.columns_0", true},
      {"users", "m", "users", "users.m", true},
      {"users", "m", "a.b", "a.b.m", true},
      {"ws", "child", std::nullopt, "child", false},
      {"alias", "c", std::nullopt, "real.id.c", true},
      {"missing", "c", std::nullopt, "missing.c", true},
  };
  for (const Case& c : cases) {
    auto [id, local] = child_dot_path_id(objects, c.parent, c.local, c.field);
    EXPECT_EQ(id, c.id) << c.parent << " " << c.local;
    EXPECT_EQ(local.has_value(), c.has_local) << c.parent << " " << c.local;
  }
}

}  // namespace
}  // namespace zymc::parser
