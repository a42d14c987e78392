/*
 * Checks the answers to document symbol and workspace symbol requests by calling the handlers
 * directly on a server without a transport. The outline tests open a text in the server, ask for
 * its symbols by URI and compare the whole tree as one string, so that nesting, kinds and ranges
 * are checked together. The search tests go another way: files are written to the scratch folder
 * first and indexed after that, and the queries run with no document opened.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lsp/discovery.hpp"
#include "lsp/features/document_symbol.hpp"
#include "lsp/features/workspace_symbol.hpp"
#include "lsp/fixture.hpp"
#include "lsp/session/json_answers.hpp"
#include "lsp/session/text_sync.hpp"

namespace zymc::lsp::features {
namespace {

// A symbol tree as "name[detail]{kind}@line:start-end" with children in parentheses.
std::string outline(const Json& symbols) {
  std::string out;
  for (const Json& s : symbols) {
    if (!out.empty()) out += " ";
    out += s["name"].get<std::string>();
    if (s.contains("detail")) out += "[" + s["detail"].get<std::string>() + "]";
    out += "{" + std::to_string(s["kind"].get<int>()) + "}@" + std::to_string(s["range"]["start"]["line"].get<int>()) +
           ":" + std::to_string(s["range"]["start"]["character"].get<int>()) + "-" +
           std::to_string(s["range"]["end"]["character"].get<int>());
    // EXPECT_EQ rather than ASSERT_EQ, since the fatal macros cannot stand in a function that
    // returns a value.
    EXPECT_EQ(s["range"], s["selectionRange"]);
    if (s.contains("children")) out += "(" + outline(s["children"]) + ")";
  }
  return out;
}

class SymbolsTest : public LspTest {
 protected:
  Json document_symbols(const std::string& text) {
    const std::string u = uri("doc.zym.md");
    did_open(*server_, document_params(u, &text));
    return handle_document_symbol(*server_, document_params(u));
  }

  Json workspace_symbols(const std::string& query) {
    Json params = Json::object();
    params["query"] = query;
    return handle_workspace_symbol(*server_, params);
  }
};

// Nesting goes by heading level even where a level is skipped: C (level 3) and B (level 2) are
// both children of A, and D (level 1) starts a new root. Kinds are matched by case: "Enum" gives
// 10, "enum" gives 5.
TEST_F(SymbolsTest, DocumentOutlineNestsByLevel) {
  EXPECT_EQ(outline(document_symbols("# A [[a: Enum]]\n\n### C [[c: T]]\n\n## B [[b: Table]]\n\n# D [[d: enum]]\n\n"
                                     "## E [[e: __Namespace]]\n")),
            "A[Enum]{10}@0:0-15(C[T]{5}@2:0-14 B[Table]{23}@4:0-17) D[enum]{5}@6:0-15(E[__Namespace]{3}@8:0-23)");
  // A document without objects answers an empty array, a file that does not exist answers null.
  EXPECT_EQ(document_symbols("Just prose.\n"), Json::array());
  EXPECT_TRUE(handle_document_symbol(*server_, document_params(uri("missing.zym.md"))).is_null());
}

// Multi-line text fields are children of their object, named from their heading.
TEST_F(SymbolsTest, TextFieldsAreChildren) {
  EXPECT_EQ(outline(document_symbols("# Doc [[doc]]\n\n### Notes [[notes]]\n\nLong text\n\n"
                                     "### An \xF0\x9F\x98\x80 heading that is rather long [[other]]\n\nMore\n")),
            "Doc{5}@0:0-13(Notes[text]{15}@2:0-19 An \xF0\x9F\x98\x80 heading that is rather long[text]{15}@6:0-20)");
}

TEST_F(SymbolsTest, WorkspaceSymbolsSearchIdsAndLabels) {
  write("shop/readme.zym.md", "# Shop [[shop: __Workspace]]\n");
  write("shop/people/readme.zym.md", "# People [[people: __Namespace]]\n");
  write("shop/people/staff.zym.md", "# Users list [[staff: Table]]\n\n## Bob [[bob: Person]]\n\n- role: a\n");
  write("shop/views.zym.md", "# [[users: View]]\n\n# Empty [[q: Query]]\n");
  index_workspaces(*server_, std::vector<WorkspaceFolder>{{uri(), "scratch"}});

  std::vector<std::string> found;
  for (const Json& s : workspace_symbols("USER")) {
    found.push_back(s["name"].get<std::string>() + " " + std::to_string(s["kind"].get<int>()) + " " +
                    s.value("containerName", "-") + " " + s["location"]["uri"].get<std::string>() + "@" +
                    std::to_string(s["location"]["range"]["start"]["line"].get<int>()));
  }
  // The query ignores case and matches either the label ("Users list") or the id ("users"). The
  // containerName holds the object's Kind, and the symbol kinds differ from the outline's: a Table
  // is 5 here and 23 there.
  EXPECT_EQ(found, (std::vector<std::string>{
                       "Users list (staff) 5 Table " + uri("shop/people/staff.zym.md") + "@0",
                       "users (users) 11 View " + uri("shop/views.zym.md") + "@0",
                   }));

  std::vector<std::string> all;
  for (const Json& s : workspace_symbols("")) all.push_back(s["name"].get<std::string>() + "/" + std::to_string(s["kind"].get<int>()));
  // An empty query finds every object, in byte order of the shown names: "U" sorts before "u", so
  // "Users list (staff)" precedes "users (users)".
  EXPECT_EQ(all, (std::vector<std::string>{"Bob (bob)/19", "Empty (q)/11", "People (people)/19", "Shop (shop)/3",
                                           "Users list (staff)/5", "users (users)/11"}));
  EXPECT_EQ(workspace_symbols("zzz"), Json::array());
}

TEST_F(SymbolsTest, WorkspaceSymbolsStopAtAHundred) {
  std::string many = "# Shop [[shop: __Workspace]]\n";
  // Numbers from 1000 to 1149 all have four digits, so text order equals number order and the
  // first hundred end at item1099.
  for (int i = 0; i < 150; ++i) many += "\n# Item [[item" + std::to_string(1000 + i) + "]]\n";
  write("shop/readme.zym.md", many);
  index_workspaces(*server_, std::vector<WorkspaceFolder>{{uri(), "scratch"}});
  const Json found = workspace_symbols("item");
  ASSERT_EQ(found.size(), 100u);
  EXPECT_EQ(found[0]["name"], "Item (item1000)");
  EXPECT_EQ(found[99]["name"], "Item (item1099)");
}

}  // namespace
}  // namespace zymc::lsp::features
