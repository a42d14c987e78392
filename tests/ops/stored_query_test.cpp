// The one lookup of stored queries, as the command line and the query tool each read it.
#include <gtest/gtest.h>

#include "ops/stored_query.hpp"

namespace zymc::ops {
namespace {

Json object(const std::string& id, const std::string& kind, Json sql) {
  Json o = Json::object();
  o["__id"] = id;
  o["__kind"] = kind;
  if (!sql.is_null()) o["sql"] = std::move(sql);
  return o;
}

std::string shown(const std::string* text) { return text != nullptr ? *text : "-"; }

TEST(StoredQuery, TheFirstQueryObjectAndTheFirstSqlText) {
  struct Case {
    const char* name;
    std::vector<Json> objects;
    int first;  // index of the first Query object of the id, -1 for none
    std::string first_sql;
    std::string any_sql;
  };
  const std::vector<Case> cases = {
      {"none", {}, -1, "-", "-"},
      {"another kind or id", {object("q", "Note", "a"), object("r", "Query", "b")}, -1, "-", "-"},
      {"the first wins", {object("q", "Query", "a"), object("q", "Query", "b")}, 0, "a", "a"},
      {"the first has no sql", {object("q", "Note", "x"), object("q", "Query", nullptr), object("q", "Query", "b")},
       1, "-", "b"},
      {"sql that is not a text", {object("q", "Query", 5)}, 0, "-", "-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const StoredQuery found = find_stored_query(c.objects, "q");
    EXPECT_EQ(found.first, c.first < 0 ? nullptr : &c.objects[static_cast<std::size_t>(c.first)]);
    EXPECT_EQ(shown(found.first_sql), c.first_sql);
    EXPECT_EQ(shown(found.any_sql), c.any_sql);
  }
}

}  // namespace
}  // namespace zymc::ops
