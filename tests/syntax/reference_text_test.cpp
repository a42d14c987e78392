// The written form of references: building, recognising and splitting reference texts,
// and finding them in a text.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "syntax/reference_text.hpp"

namespace zymc::syntax {
namespace {

std::vector<std::string> targets_of(const std::string& text) {
  std::vector<std::string> out;
  for_each_reference_target(text, [&](std::string_view t) { out.emplace_back(t); });
  return out;
}

TEST(ReferenceText, WrapsTargetsAndAnnotations) {
  EXPECT_EQ(reference_text("ns:a.f"), "[[#ns:a.f]]");
  EXPECT_EQ(reference_text(""), "[[#]]");
  EXPECT_EQ(bracketed("a"), "[[a]]");
  EXPECT_EQ(annotation_text("a", "Task"), "[[a: Task]]");
}

// Only a whole "[[#...]]" text is a reference: it unwraps to its target (or stands for
// itself), and without_hash drops one leading "#".
TEST(ReferenceText, UnwrapsOnlyWholeReferenceTexts) {
  // Only the opening "[[#" and the closing "]]" decide, not what lies between: "[[#a]] [[#b]]"
  // counts as one reference whose target is "a]] [[#b". An empty target is still a target, so
  // "[[#]]" gives "" and not nullopt.
  const std::pair<const char*, std::optional<std::string_view>> cases[] = {
      {"[[#main]]", "main"}, {"main", std::nullopt},    {"[[#]]", ""},
      {"[[#]", std::nullopt}, {"[[main]]", std::nullopt}, {"x[[#a]]", std::nullopt},
      {"[[#a]]x", std::nullopt}, {"", std::nullopt},      {"[[#a]] [[#b]]", "a]] [[#b"},
  };
  for (auto [text, target] : cases) {
    EXPECT_EQ(reference_target(text), target) << text;
    EXPECT_EQ(is_reference_text(text), target.has_value()) << text;
    EXPECT_EQ(unwrap_reference(text), target.value_or(text)) << text;
  }
  EXPECT_EQ(without_hash("#a"), "a");
  EXPECT_EQ(without_hash("##a"), "#a");
  EXPECT_EQ(without_hash("a"), "a");
  EXPECT_EQ(without_hash(""), "");
}

// nullopt means that the part was not written, an empty string that its colon was there with
// nothing before it: ":task" has ns "" and no workspace, "::task" has both empty.
struct TargetCase {
  const char* text;
  std::optional<std::string> workspace;
  std::optional<std::string> ns;
  std::string id;
};

TEST(ReferenceTarget, SplitsWorkspaceNamespaceAndId) {
  const std::optional<std::string> none;
  // With one colon the first part is the namespace; with more, the first two colons split and the
  // rest belongs to the id, so "a:b:c:d" gives "a", "b" and "c:d". In "#x#y:z" the text up to the
  // second "#" is dropped, which leaves namespace "y".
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

TEST(ReferenceScan, FindsEveryWholeHashReference) {
  using V = std::vector<std::string>;
  struct Case {
    const char* text;
    V targets;
  };
  // An empty target is not reported, though reference_target accepts one. A single "]" inside a
  // target ends the try, so "[[#a]b]]" gives nothing, while "[" and line breaks may stand in a
  // target: "[[#[[#x]]" runs from the first opening and yields "[[#x".
  const Case cases[] = {
      {"see [[#a]] and [[#b]]", V{"a", "b"}},
      {"[[#]]", V{}},
      {"[[#a]b]]", V{}},
      {"[[[#a]]", V{"a"}},
      {"[[#a]]]", V{"a"}},
      {"[[#storage:users.name]]", V{"storage:users.name"}},
      {"[[#a\nb]]", V{"a\nb"}},
      {"[[#a] [[#b]]", V{"b"}},  // the first "]" ends the first try
      {"[[#[[#x]]", V{"[[#x"}},
      {"[[#a]][[#b]]", V{"a", "b"}},
      {"[[#a", V{}},
      {"", V{}},
  };
  for (const auto& c : cases) EXPECT_EQ(targets_of(c.text), c.targets) << c.text;
}

}  // namespace
}  // namespace zymc::syntax
