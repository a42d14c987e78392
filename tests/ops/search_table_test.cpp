#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "json/json.hpp"
#include "ops/search_table.hpp"

namespace zymc {
namespace {

using ops::SearchTable;

Json object(const std::string& id, const std::string& label, const std::string& ns = "") {
  Json o = Json::object();
  o["__id"] = id;
  o["__label"] = label;
  if (!ns.empty()) o["__namespace"] = "[[#" + ns + "]]";
  return o;
}

std::vector<std::string> texts(const SearchTable& table) {
  std::vector<std::string> out;
  for (const SearchTable::Row& row : table.rows()) out.push_back(row.ns + "|" + row.id_lower + "|" + row.label_lower);
  return out;
}

// A change as a live workspace reports it: the objects that left are moved out of the
// list, those that entered are named by their new positions.
struct Change {
  std::vector<Json> removed;
  std::vector<std::size_t> added;
};

// Followed change by change, the table holds what a table read afresh from the list holds,
// also when a change does not describe the list's change (it is then read again).
TEST(SearchTable, FollowsChangesAsAFreshTableReadsThem) {
  struct Case {
    std::string name;
    std::function<Change(std::vector<Json>&)> change;
  };
  const std::vector<Case> cases = {
      {"object replaced in the middle",
       [](std::vector<Json>& list) {
         Change c;
         c.removed.push_back(std::move(list[1]));
         list[1] = object("B2", "Second Again", "People");
         c.added = {1};
         return c;
       }},
      {"objects added at both ends",
       [](std::vector<Json>& list) {
         list.insert(list.begin(), object("Zero", "Start"));
         list.push_back(object("Last", "ÄND"));
         return Change{{}, {0, list.size() - 1}};
       }},
      {"objects removed",
       [](std::vector<Json>& list) {
         Change c;
         c.removed.push_back(std::move(list[0]));
         c.removed.push_back(std::move(list[2]));
         list.erase(list.begin() + 2);
         list.erase(list.begin());
         return c;
       }},
      {"objects moved without being reported",
       [](std::vector<Json>& list) {
         std::swap(list[0], list[2]);
         return Change{};
       }},
      {"an added position out of range",
       [](std::vector<Json>& list) {
         list.push_back(object("d", "D"));
         return Change{{}, {list.size()}};
       }},
  };
  for (const Case& c : cases) {
    std::vector<Json> list = {object("A", "First"), object("b", "Second", "people"), object("C", "Third")};
    SearchTable table(list, nullptr);
    Change change = c.change(list);
    table.follow(list, change.removed, change.added);
    EXPECT_EQ(texts(table), texts(SearchTable(list, nullptr))) << c.name;
  }
}

}  // namespace
}  // namespace zymc
