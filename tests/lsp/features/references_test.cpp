#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lsp/features/feature_fixture.hpp"
#include "lsp/features/references.hpp"
#include "lsp/session/json_answers.hpp"

namespace zymc::lsp::features {
namespace {

class ReferencesTest : public HandlerTest {
 protected:
  // Locations as "file@line:start-end" (files relative to the scratch folder), or "null".
  std::vector<std::string> references(const std::string& rel, std::uint32_t line, std::uint32_t character,
                                      bool declaration) {
    Json params = at(rel, line, character);
    params["context"] = Json::object();
    params["context"]["includeDeclaration"] = declaration;
    const Json answer = handle_references(*server_, params);
    if (answer.is_null()) return {"null"};
    std::vector<std::string> out;
    for (const Json& l : answer) {
      const Json& r = l["range"];
      EXPECT_EQ(r["start"]["line"], r["end"]["line"]);
      out.push_back(l["uri"].get<std::string>().substr(uri().size() + 1) + "@" +
                    std::to_string(r["start"]["line"].get<int>()) + ":" +
                    std::to_string(r["start"]["character"].get<int>()) + "-" +
                    std::to_string(r["end"]["character"].get<int>()));
    }
    return out;
  }
};

// The uses of an id are found in files the editor has not opened too; a field reference
// counts as a use of its owner.
TEST_F(ReferencesTest, UsesOfAnIdAcrossOpenAndClosedFiles) {
  const std::string inv = "shop/billing/invoices.zym.md";
  const std::vector<std::string> uses = {inv + "@2:12-21", inv + "@3:8-23", inv + "@5:9-18", inv + "@5:19-28"};
  std::vector<std::string> with_declaration = {"shop/people.zym.md@0:10-26"};  // "[[" to "]]" of the annotation
  with_declaration.insert(with_declaration.end(), uses.begin(), uses.end());

  EXPECT_EQ(references("shop/people.zym.md", 0, 3, true), with_declaration);  // anywhere on the heading line
  EXPECT_EQ(references("shop/people.zym.md", 0, 3, false), uses);
  EXPECT_EQ(references(inv, 5, 19, false), uses);  // on the second of two uses on one line
  EXPECT_EQ(references(inv, 4, 10, true),
            (std::vector<std::string>{inv + "@4:8-25", "shop/people.zym.md@5:8-26"}));  // a child, by its path
  EXPECT_EQ(references(inv, 1, 0, true), (std::vector<std::string>{"null"}));  // nothing under the cursor

  open("shop/notes.zym.md", "# Notes [[notes: Note]]\n\n- a: [[#ghost]]\n");
  EXPECT_EQ(references("shop/notes.zym.md", 2, 7, true), (std::vector<std::string>{}));  // resolves to nothing
  EXPECT_EQ(references("shop/notes.zym.md", 0, 0, false), (std::vector<std::string>{}));
}

// A reference is resolved as against every file of the workspace, even when what decides
// it (here the owner of a field written "owner.field") stands in a file that never names the
// id searched for.
TEST_F(ReferencesTest, ReferencesResolveAsOverTheWholeWorkspace) {
  write("shop/z1.zym.md", "# Zed [[zed: Thing]]\n");
  write("shop/z2.zym.md", "# Box [[box: Thing]]\n\n- zed: 1\n");
  write("shop/z3.zym.md", "# Uses [[uses: Thing]]\n\n- a: [[#box.zed]]\n- b: [[#zed]]\n");
  index_workspaces(*server_, std::vector<WorkspaceFolder>{{uri(), "scratch"}});
  EXPECT_EQ(references("shop/z1.zym.md", 0, 3, false), (std::vector<std::string>{"shop/z3.zym.md@3:5-13"}));
  EXPECT_EQ(references("shop/z2.zym.md", 0, 3, true),
            (std::vector<std::string>{"shop/z2.zym.md@0:6-20", "shop/z3.zym.md@2:5-17"}));
}

// A namespace-qualified reference to a child's local id counts: the objects of a file carry
// the namespace the workspace gives it.
TEST_F(ReferencesTest, QualifiedReferencesToLocalIds) {
  write("shop/billing/lines.zym.md", "# Lines [[lines: List]]\n\n## Pen [[pen: Item]]\n");
  index_workspaces(*server_, std::vector<WorkspaceFolder>{{uri(), "scratch"}});
  open("shop/q.zym.md", "# Q [[q: Query]]\n\n- a: [[#billing:pen]]\n");
  EXPECT_EQ(references("shop/billing/lines.zym.md", 2, 0, false),
            (std::vector<std::string>{"shop/q.zym.md@2:5-21"}));
}

// On the Kind of an annotation: every object of that Kind, the workspaces' closed files from
// the index, cached documents (also outside every workspace) from their own text.
TEST_F(ReferencesTest, ObjectsOfAKind) {
  open("shop/billing/q.zym.md", "# Q [[q: Invoice]]\n\n- k: [[#inv1]] [[x: Invoice]]\n");
  open("loose.zym.md", "# \xC3\x9C [[l: Invoice]]\n");
  const std::vector<std::string> invoices = {"loose.zym.md@0:0-18", "shop/billing/invoices.zym.md@0:0-30",
                                             "shop/billing/q.zym.md@0:0-18"};
  EXPECT_EQ(references("shop/billing/q.zym.md", 0, 12, false), invoices);
  EXPECT_EQ(references("shop/billing/q.zym.md", 0, 16, true), invoices);  // just before "]]"
  // Not on a heading line: the id search.
  EXPECT_EQ(references("shop/billing/q.zym.md", 2, 8, false),
            (std::vector<std::string>{"shop/billing/q.zym.md@2:5-14"}));

  // An unsaved edit counts, not the file on disk.
  open("shop/billing/invoices.zym.md", "\n# Invoice [[inv1: Receipt]]\n");
  EXPECT_EQ(references("shop/billing/q.zym.md", 0, 12, false),
            (std::vector<std::string>{"loose.zym.md@0:0-18", "shop/billing/q.zym.md@0:0-18"}));
}

}  // namespace
}  // namespace zymc::lsp::features
