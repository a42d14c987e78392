/*
 * Checks how a reference written by a user is resolved to one object and reported as file, line,
 * id, kind and namespace. Each reference runs against the same small list, and the whole JSON
 * answer is compared as text.
 */
#include <gtest/gtest.h>

#include "ops/locate.hpp"
#include "ops_test_support.hpp"

namespace zymc {
namespace {

using ops_testing::envelope;

template <typename... A>
Json locate_object(A&&... a) {
  return envelope(ops::locate_object(std::forward<A>(a)...));
}


// The last three objects lack some keys or hold unusual values, to show which defaults fill the
// answer.
std::vector<Json> objects() {
  std::vector<Json> v;
  v.push_back(json::parse(R"({"__id":"users","__kind":"Table","__file":"db.zym.md","__line":4,"__namespace":"storage","__local_id":"users","email":"x"})").value.value());
  v.push_back(json::parse(R"({"__id":"odd","__line":-3})").value.value());
  v.push_back(json::parse(R"({"__id":"floaty","__line":2.5,"__file":""})").value.value());
  v.push_back(json::parse(R"({"__id":"##twice","__kind":"K"})").value.value());
  return v;
}

TEST(LocateObject, AnswersTheFiveKeysOfTheObject) {
  struct Case {
    std::string ref;
    std::string answer;
  };
  // The reference is trimmed and loses one leading '#', so "##twice" looks for "#twice" and misses
  // the object whose id has both signs, and " # " ends up empty. "users.email" falls back to the
  // object that holds the field. Line -3 is kept, but 2.5 is not an integer and becomes 0.
  const std::vector<Case> cases = {
      {"users", R"({"file":"db.zym.md","line":4,"id":"users","kind":"Table","namespace":"storage","success":true})"},
      {" #users\t", R"({"file":"db.zym.md","line":4,"id":"users","kind":"Table","namespace":"storage","success":true})"},
      {"users.email", R"({"file":"db.zym.md","line":4,"id":"users","kind":"Table","namespace":"storage","success":true})"},
      {"odd", R"({"file":"","line":-3,"id":"odd","kind":"","namespace":"","success":true})"},
      {"floaty", R"({"file":"","line":0,"id":"floaty","kind":"","namespace":"","success":true})"},
      {"##twice", R"({"success":false,"error":{"code":"not-found","message":"no object matching '##twice' found in workspace"}})"},
      {"#nobody", R"({"success":false,"error":{"code":"not-found","message":"no object matching '#nobody' found in workspace"}})"},
      {" # ", R"({"success":false,"error":{"code":"invalid-argument","message":"ref must not be empty"}})"},
      {"", R"({"success":false,"error":{"code":"invalid-argument","message":"ref must not be empty"}})"},
  };
  const auto list = objects();
  for (const auto& c : cases) EXPECT_EQ(json::dump(locate_object(list, c.ref), false), c.answer) << c.ref;
}

}  // namespace
}  // namespace zymc
