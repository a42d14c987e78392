#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lsp/features/definition.hpp"
#include "lsp/features/feature_fixture.hpp"
#include "lsp/features/hover.hpp"
#include "lsp/session/json_answers.hpp"
#include "lsp/target_resolution.hpp"

namespace zymc::lsp::features {
namespace {

class NavigationTest : public HandlerTest {
 protected:
  // The card text of a hover, or "null".
  std::string hover(const std::string& rel, std::uint32_t line, std::uint32_t character) {
    const Json answer = handle_hover(*server_, at(rel, line, character));
    if (answer.is_null()) return "null";
    EXPECT_EQ(answer["contents"]["kind"], "markdown");
    EXPECT_FALSE(answer.contains("range"));
    return answer["contents"]["value"].get<std::string>();
  }

  // A definition as "file@line:end" (the file relative to the scratch folder), or "null".
  std::string definition(const std::string& rel, std::uint32_t line, std::uint32_t character) {
    const Json answer = handle_goto_definition(*server_, at(rel, line, character));
    if (answer.is_null()) return "null";
    const Json& range = answer["range"];
    EXPECT_EQ(range["start"]["character"], 0);
    EXPECT_EQ(range["start"]["line"], range["end"]["line"]);
    std::string file = answer["uri"].get<std::string>();
    if (file.starts_with(uri() + "/")) file = file.substr(uri().size() + 1);
    return file + "@" + std::to_string(range["start"]["line"].get<int>()) + ":" +
           std::to_string(range["end"]["character"].get<int>());
  }
};

TEST_F(NavigationTest, HoverCards) {
  const std::string inv = "shop/billing/invoices.zym.md";
  const std::string user_card =
      "**Users \xE2\x9C\x93** `Person`\n\n\xF0\x9F\x94\x8D `shop::user`\n\xF0\x9F\x93\x81 shop/people.zym.md\n"
      "- name: J\xC3\xB6rg\n- email: h\xC3\xA9llo\n- address: [[#address]]";  // its own child, shortened
  struct Case {
    std::uint32_t line;
    std::uint32_t character;
    std::string card;
  };
  const std::vector<Case> cases = {
      {2, 12, user_card},  // [[#user]] after an emoji: columns in UTF-16 units
      {2, 21, user_card},  // its end column still hits
      {2, 22, "null"},
      {2, 11, "null"},
      {0, 20, "null"},  // an annotation is no reference
      {3, 10, "**Users \xE2\x9C\x93** `.email` on `Person`\n\nType: `string`\n\nh\xC3\xA9llo"},
      // the owner holds the link to its child under the field's name
      {4, 10, "**Users \xE2\x9C\x93** `.address` on `Person`\n\nType: `string`\n\n[[#user.address]]"},
  };
  for (const Case& c : cases) EXPECT_EQ(hover(inv, c.line, c.character), c.card) << c.line << ":" << c.character;
  EXPECT_EQ(hover("shop/missing.zym.md", 0, 0), "null");
}

TEST_F(NavigationTest, HoverOnTheDocumentsOwnObjectsAndMisses) {
  // Inside the namespace: an object of the document gets the file's workspace and namespace.
  open("shop/billing/draft.zym.md", "# Draft [[draft: Invoice]]\n\n- self: [[#draft]]\n- gone: [[#ghost]]\n");
  EXPECT_EQ(hover("shop/billing/draft.zym.md", 2, 9),
            "**Draft** `Invoice`\n\n\xF0\x9F\x94\x8D `shop:billing:draft`\n- self: [[#draft]]\n- gone: [[#ghost]]");
  EXPECT_EQ(hover("shop/billing/draft.zym.md", 3, 9), "\xE2\x9A\xA0\xEF\xB8\x8F Object 'ghost' not found");

  // Outside every workspace: the word "workspace", no file line. Values: strings up to 80
  // bytes whole, longer ones cut on a character boundary, arrays counted, the rest as JSON.
  const std::string long81(81, 'x');
  const std::string cut_in_char = std::string(76, 'a') + "\xC3\xA9" + std::string(10, 'b');
  open("loose.zym.md", "# [[v: __Workspace]]\n\n- a: " + long81 + "\n- b: " + cut_in_char + "\n- c: " +
                           std::string(80, 'c') + "\n- d: [1, 2, 3]\n- n: 12\n- self: [[#v]]\n" +
                           "- f1: [[#v.a]]\n- f2: [[#v.b]]\n- f3: [[#v.c]]\n- f4: [[#v.d]]\n- f5: [[#v.n]]\n");
  const std::string card = hover("loose.zym.md", 7, 9);
  EXPECT_TRUE(card.starts_with("**v**\n\n\xF0\x9F\x94\x8D `workspace::v`\n- a: " + long81 + "\n")) << card;
  EXPECT_TRUE(card.ends_with("\n- n: 12\n- self: [[#v]]\n- f1: [[#a]]\n- f2: [[#b]]\n- f3: [[#c]]\n- f4: [[#d]]\n"
                             "- f5: [[#n]]"))
      << card;  // field lines in full; references into the object itself shortened
  struct Field {
    std::uint32_t line;
    std::string tail;
  };
  const std::vector<Field> fields = {
      {8, "Type: `string`\n\n" + std::string(77, 'x') + "\xE2\x80\xA6"},
      {9, "Type: `string`\n\n" + std::string(76, 'a') + "\xE2\x80\xA6"},
      {10, "Type: `string`\n\n" + std::string(80, 'c')},
      {11, "Type: `yaml_array`\n\n[3 items]"},
      {12, "Type: `number`\n\n12"},
  };
  for (const Field& f : fields) {
    const std::string field_card = hover("loose.zym.md", f.line, 8);
    EXPECT_TRUE(field_card.starts_with("**v** `.")) << field_card;
    EXPECT_TRUE(field_card.ends_with(f.tail)) << field_card;
  }
}

// A document's own object takes the workspace and namespace of its own file, not those of
// another file's object that shares its id.
TEST_F(NavigationTest, ALocalObjectTakesItsOwnFilesNamespace) {
  write("shop/alpha/readme.zym.md", "# Alpha [[alpha: __Namespace]]\n");
  write("shop/alpha/x.zym.md", "# X [[dup: T]]\n");
  write("shop/billing/y.zym.md", "# Y [[dup: T]]\n\n- self: [[#dup]]\n");
  index_workspaces(*server_, std::vector<WorkspaceFolder>{{uri(), "scratch"}});
  EXPECT_EQ(hover("shop/billing/y.zym.md", 2, 9),
            "**Y** `T`\n\n\xF0\x9F\x94\x8D `shop:billing:dup`\n- self: [[#dup]]");
}

TEST_F(NavigationTest, DefinitionTargets) {
  const std::string inv = "shop/billing/invoices.zym.md";
  open("shop/billing/q.zym.md",
       "# Q [[q: Query]]\n\n- a: [[#shop:billing:inv1]]\n- b: [[#nowhere:user]]\n- c: [[#user.name]]\n"
       "- d: [[#ghost]]\n- e: [[#q.a]]\n");
  using Case = PositionCase;
  const std::vector<Case> cases = {
      {inv, 0, 15, inv + "@0:30"},  // on the id of the heading's annotation: the heading itself
      {inv, 0, 19, inv + "@0:30"},  // on its ":"
      {inv, 0, 24, inv + "@0:30"},  // on its Kind
      {inv, 0, 13, "null"},         // on its first "["
      {inv, 0, 20, "null"},         // between the ":" and the Kind
      // a target file that is not cached: the end column is 100
      {inv, 2, 14, "shop/people.zym.md@0:100"},
      {inv, 4, 10, "shop/people.zym.md@5:100"},  // a child object through its local id
      {inv, 3, 10, "shop/people.zym.md@3:100"},  // a field of a file not cached: the field's own line
      {"shop/billing/q.zym.md", 2, 8, inv + "@0:30"},  // qualified: the workspace's object, cached now
      {"shop/billing/q.zym.md", 3, 8, "shop/people.zym.md@0:100"},  // no such workspace: the plain step
      {"shop/billing/q.zym.md", 5, 8, "null"},
      {"shop/billing/q.zym.md", 6, 8, "shop/billing/q.zym.md@0:16"},  // own object
  };
  for (const Case& c : cases) {
    EXPECT_EQ(definition(c.file, c.line, c.character), c.answer) << c.file << " " << c.line << ":" << c.character;
  }
  // The qualified step sees the workspace as edited since it was indexed.
  open(inv, std::string("\n\n") + kInvoices);
  EXPECT_EQ(definition("shop/billing/q.zym.md", 2, 8), inv + "@2:30");
}

// A field written as a list item answers the heading above it; with the owner's file open
// the end column is that line's width.
TEST_F(NavigationTest, DefinitionOfAFieldMovesUpToItsHeading) {
  open("shop/people.zym.md", kPeople);
  EXPECT_EQ(definition("shop/billing/invoices.zym.md", 3, 10), "shop/people.zym.md@0:26");
  open("shop/people.zym.md", kPeople);
  EXPECT_EQ(definition("shop/billing/invoices.zym.md", 2, 14), "shop/people.zym.md@0:26");
}

TEST_F(NavigationTest, CachedLineLength) {
  open("loose.zym.md", "a\xF0\x9F\x98\x80" "b\r\n\r\n");
  struct Case {
    std::string file;
    std::uint32_t line;
    std::uint32_t width;
  };
  for (const Case& c : std::vector<Case>{{"loose.zym.md", 0, 4}, {"loose.zym.md", 1, 0}, {"loose.zym.md", 2, 100},
                                         {"shop/people.zym.md", 0, 100}}) {
    EXPECT_EQ(cached_line_length(*server_, uri(c.file), c.line), c.width) << c.file << " " << c.line;
  }
}

}  // namespace
}  // namespace zymc::lsp::features
