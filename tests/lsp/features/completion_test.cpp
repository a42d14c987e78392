#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lsp/features/completion.hpp"
#include "lsp/features/feature_fixture.hpp"
#include "lsp/session/json_answers.hpp"

namespace zymc::lsp::features {
namespace {

TEST(CompletionMode, TheTextAfterTheBracketsChoosesTheMode) {
  using M = CompletionMode;
  struct Case {
    std::string after;
    CompletionMode mode;
  };
  const std::vector<Case> cases = {
      {"", {M::Id, "", ""}},
      {"#", {M::Id, "", ""}},
      {"#us", {M::Id, "us", ""}},
      {"#ws:ns:x", {M::Qualified, "x", "ws:ns"}},  // split at the last ":"
      {"#Person.", {M::Qualified, "", "Person"}},
      {"#a.b.c", {M::Qualified, "c", "a.b"}},
      {"#a.b:c", {M::Qualified, "c", "a.b"}},  // ":" wins over "."
      {"users#", {M::File, "", "users"}},
      {"users.zym.md#ab#cd", {M::File, "ab", "users.zym.md"}},
      {"id:", {M::KindName, "", ""}},
      {"a:b:", {M::Id, "a:b:", ""}},  // two colons: no kind completion
      {"id: Ta", {M::Id, "id: Ta", ""}},
      {"Person.", {M::Qualified, "", "Person"}},
      {"user.na", {M::Qualified, "na", "user"}},
      {"\xC3\xBC", {M::Id, "\xC3\xBC", ""}},
  };
  for (const Case& c : cases) EXPECT_EQ(completion_mode(c.after), c.mode) << c.after;
}

TEST(CompletionMode, FuzzyMatch) {
  struct Case {
    std::string query;
    std::string text;
    bool match;
  };
  const std::vector<Case> cases = {
      {"", "", true},          {"", "abc", true},     {"a", "", false},     {"us", "users", true},
      {"us", "status", true},  {"su", "us", false},   {"uad", "user.address", true},
      {"\xC3\xBC", "z\xC3\xBCrich", true},  // by code point
      {"\xC3\xBC", "zurich", false},        {"aa", "a", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_fuzzy_match(c.query, c.text), c.match) << c.query << " / " << c.text;
}

class CompletionTest : public HandlerTest {
 protected:
  // The items as "label/kind/detail/documentation" ("-" for an absent field), or "null".
  std::vector<std::string> complete(const std::string& rel, std::uint32_t line, std::uint32_t character) {
    const Json answer = handle_completion(*server_, at(rel, line, character));
    if (answer.is_null()) return {"null"};
    std::vector<std::string> out;
    for (const Json& item : answer) {
      EXPECT_LE(item.size(), 4u);
      out.push_back(item["label"].get<std::string>() + "/" + std::to_string(item["kind"].get<int>()) + "/" +
                    item.value("detail", "-") + "/" + item.value("documentation", "-"));
    }
    return out;
  }
};

TEST_F(CompletionTest, ModesOverTheWorkspace) {
  const std::string rel = "shop/billing/c.zym.md";
  open(rel,
       "# C [[c: Query]]\n\n- a: [[#\n- b: \xF0\x9F\x98\x80 [[#US\n- c: [[#uad\n- d: [[#person.\n- e: [[#user.ad\n"
       "- f: [[people#\n- g: [[a]] x\n- k: [[x:\n- h: [[nofile#c\n");
  const std::string users = "Users \xE2\x9C\x93 (shop/people.zym.md)";
  const std::string user = "user/6/Person/" + users;
  const std::string address = "user.address/6/Place/Home (shop/people.zym.md)";
  struct Case {
    std::uint32_t line;
    std::uint32_t character;
    std::vector<std::string> items;
  };
  const std::vector<Case> cases = {
      // "[[#": every id but the loader's documents and text blocks, by label
      {2, 8,
       {"billing/6/__Namespace/Billing (shop/billing/readme.zym.md)", "c/6/Query/C (shop/billing/c.zym.md)",
        "inv1/6/Invoice/Invoice \xF0\x9F\x98\x80 (shop/billing/invoices.zym.md)",
        "shop/6/__Workspace/Shop (shop/readme.zym.md)", user, address}},
      {3, 13, {user, address}},  // "US" in any case; the emoji counts two columns
      {3, 12, {user, address}},  // the cursor between "U" and "S": prefix "U"
      {4, 11, {"user.address/6/Place/Home"}},  // nothing contains "uad": the fuzzy pass
      {5, 15, {"user/6/Person/Users \xE2\x9C\x93"}},  // a kind, in any case: the whole id
      {6, 15, {"address/6/Place/Home"}},               // a member of user: its last segment
      {7, 14, {user, address}},                        // the ids of one file
      {8, 12, {"null"}},                               // after a closed annotation
      {8, 0, {"null"}},
      {9, 9, {"Invoice/7/-/-", "Person/7/-/-", "Place/7/-/-", "Query/7/-/-", "__Object/7/-/-"}},
      {11, 0, {"null"}},  // past the last line
  };
  for (const Case& c : cases) EXPECT_EQ(complete(rel, c.line, c.character), c.items) << c.line << ":" << c.character;
  // A file without objects: the document's own ids, the fuzzy pass included.
  EXPECT_EQ(complete(rel, 10, 99), (std::vector<std::string>{"c/6/Query/C"}));
}

TEST_F(CompletionTest, OutsideEveryWorkspaceTheDocumentAnswers) {
  open("loose.zym.md", "# Alpha [[alpha: T]]\n\n## Beta [[beta]]\n\n- r: [[#\n- s: [[users#a\n- t: [[k:\n");
  EXPECT_EQ(complete("loose.zym.md", 4, 8),
            (std::vector<std::string>{"alpha/6/T/Alpha", "alpha.beta/6/__Object/Beta"}));
  EXPECT_EQ(complete("loose.zym.md", 5, 14),
            (std::vector<std::string>{"alpha/6/T/Alpha", "alpha.beta/6/__Object/Beta"}));  // file part ignored
  EXPECT_EQ(complete("loose.zym.md", 6, 9), (std::vector<std::string>{"T/7/-/-", "__Object/7/-/-"}));
  EXPECT_EQ(complete("missing.zym.md", 0, 0), (std::vector<std::string>{"null"}));
}

}  // namespace
}  // namespace zymc::lsp::features
