/*
 * Runs a table of reference texts through parse_reference_target and compares the workspace,
 * namespace and id it returns with the expected parts.
 */
#include <gtest/gtest.h>

#include "db/reference_target.hpp"

namespace zymc::db {
namespace {

struct TargetCase {
  const char* text;
  // Unset means the text has no colon for this part, while "" means the colon is there with
  // nothing before it: "task" against ":task".
  std::optional<std::string> workspace;
  std::optional<std::string> ns;
  std::string id;
};

TEST(DbParseReferenceTarget, SplitsWorkspaceNamespaceAndId) {
  const std::optional<std::string> none;
  // Only the first two colons split, so "a:b:c:d" leaves "c:d" as the id; "#x#y:z" loses
  // everything through its last '#'.
  const TargetCase cases[] = {
      {"#person.name", none, none, "person.name"},
      {"person", none, none, "person"},
      {"ops:task", none, "ops", "task"},
      {"main:ops:task", "main", "ops", "task"},
      {"main::task", "main", "", "task"},
      {":task", none, "", "task"},
      {"::task", "", "", "task"},
      {"a:b:c:d", "a", "b", "c:d"},
      {"ops:", none, "ops", ""},
      {"#x#y:z", none, "y", "z"},
      {"##a", none, none, "a"},
      {"", none, none, ""},
      {"#", none, none, ""},
      {"main:ops:task.field", "main", "ops", "task.field"},
  };
  for (const auto& c : cases) {
    ReferenceTarget t = parse_reference_target(c.text);
    EXPECT_EQ(t.workspace, c.workspace) << c.text;
    EXPECT_EQ(t.namespace_, c.ns) << c.text;
    EXPECT_EQ(t.id, c.id) << c.text;
  }
}

}  // namespace
}  // namespace zymc::db
