/*
 * Opens documents in a server with an indexed workspace and compares the diagnostics it publishes,
 * each flattened to one line of text. SetUp supplies the other files that references and duplicate
 * ids are judged against; diagnose then sends a text under a URI and reads back what the client
 * last received for it. The URI decides which rules apply, since a document outside the workspaces
 * is checked by itself. Opened documents stay open within a test, so later calls run with the
 * earlier ones in place.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lsp/discovery.hpp"
#include "lsp/fixture.hpp"
#include "lsp/session/text_sync.hpp"
#include "workspace/paths.hpp"

namespace zymc::lsp {
namespace {

class DiagnosticsTest : public LspTest {
 protected:
  // The files each prepare one finding: bob sits only below staff, so a bare reference needs the
  // longer path; lead is declared in two namespaces and is ambiguous; cfg waits for a second
  // declaration in the opened document.
  void SetUp() override {
    LspTest::SetUp();
    write("shop/readme.zym.md", "# Shop [[shop: __Workspace]]\n");
    write("shop/people/readme.zym.md", "# People [[people: __Namespace]]\n");
    write("shop/people/staff.zym.md", "# Staff [[staff: Team]]\n\n## Bob [[bob: Person]]\n\n- role: a\n\n# Lead [[lead: Person]]\n");
    write("shop/ops/readme.zym.md", "# Ops [[ops: __Namespace]]\n");
    write("shop/ops/crew.zym.md", "# Lead [[lead: Person]]\n");
    // The text node.role can mean the field role of node or the object with that very id, which is
    // the clash behind ZYMC009.
    write("shop/node.zym.md", "# Node [[node]]\n\n- role: admin\n\n# Odd [[node.role]]\n");
    write("shop/cfg.zym.md", "# Cfg [[cfg]]\n");
    index_workspaces(*server_, std::vector<WorkspaceFolder>{{uri(), "scratch"}});
  }

  // Opens the text under the URI and returns its published diagnostics as
  // "line:start-end code message" texts.
  std::vector<std::string> diagnose(const std::string& target, const std::string& text) {
    did_open(*server_, document_params(target, &text));
    std::vector<std::string> out;
    // Reads the latest list published for this URI, so findings about other files do not mix in.
    for (const Json& d : client_->last_diagnostics(target)) {
      // Severity 1 is Error in the Language Server Protocol.
      EXPECT_EQ(d["severity"], 1);
      EXPECT_EQ(d["source"], "zymc");
      const Json& range = d["range"];
      // The short form prints one line number, so a range over several lines would lose its end
      // without this check.
      EXPECT_EQ(range["start"]["line"], range["end"]["line"]);
      out.push_back(std::to_string(range["start"]["line"].get<int>()) + ":" +
                    std::to_string(range["start"]["character"].get<int>()) + "-" +
                    std::to_string(range["end"]["character"].get<int>()) + " " + d["code"].get<std::string>() + " " +
                    d["message"].get<std::string>());
    }
    return out;
  }
};

TEST_F(DiagnosticsTest, EveryFindingOfAWorkspaceDocument) {
  const std::string text =
      "# Orders [[orders: Table]]\n"    // 0
      "\n"                              // 1
      "- owner: [[#bob]]\n"             // 2
      "- lead: [[#lead]]\n"             // 3
      "- role: [[#node.role]]\n"        // 4
      "- code: `[[#nowhere]]`\n"        // 5
      "- gone: [[#nowhere]]\n"          // 6
      "\n"                              // 7
      "# Cfg [[cfg]]\n"                 // 8
      "\n"                              // 9
      "# Twice [[twice: T]]\n"          // 10
      "\n"                              // 11
      "# Again [[twice]]\n"             // 12
      "\n"                              // 13
      "## Server [[server]]\n"          // 14
      "### Settings [[settings: map]]\n"  // 15
      "- nocolon\n"                     // 16
      "\n"                              // 17
      "# Stray [[stray: __Workspace]]\r\n";  // 18
  EXPECT_EQ(diagnose(uri("shop/orders.zym.md"), text),
            (std::vector<std::string>{
                "12:8-17 ZYMC003 Duplicate ID 'twice' (first defined on line 11)",
                "16:0-9 invalid_map_entry invalid_map_entry: field: settings, object: [[#twice.server]]",
                "18:0-30 ZYMC004 Workspace 'stray' must be defined in readme.zym.md, not here",
                "2:9-17 ZYMC001 Object 'bob' not found. Did you mean [[#people:staff.bob]]?",
                "3:8-17 ZYMC002 Ambiguous reference 'lead' - multiple objects match",
                "4:8-22 ZYMC009 Reference 'node.role' cannot be unequivocally resolved to an object or a field: "
                "object with __id 'node.role'; field 'role' on object 'node' (value: \"admin\")",
                "6:8-20 ZYMC001 Object 'nowhere' not found",
                "8:6-13 ZYMC003 Duplicate ID 'cfg' found in multiple files",
            }));
}

TEST_F(DiagnosticsTest, ReadmesAndDocumentsOutsideEveryWorkspace) {
  // A workspace declared in a readme spelled in capitals is in its place.
  EXPECT_EQ(diagnose(uri("shop/sub/README.ZYM.MD"), "# W [[w: __Workspace]]\n"), std::vector<std::string>{});
  // Outside every workspace the document is checked alone: other files' ids are unknown
  // and no id is shared with anything.
  EXPECT_EQ(diagnose(uri("loose.zym.md"), "# Cfg [[cfg]]\n\n- x: [[#bob]]\n- y: [[#cfg]]\n"),
            std::vector<std::string>{"2:5-13 ZYMC001 Object 'bob' not found"});
  // An untitled document has no file name to check, so declaring a workspace in it is no finding,
  // and it can refer to its own object.
  EXPECT_EQ(diagnose("untitled:Untitled-1", "# W [[w: __Workspace]]\n\n- x: [[#w]]\n"), std::vector<std::string>{});
}

// A second workspace declaring the id "shop" is reported on its readme; a reference from
// the first to an object only the second holds does not resolve, as hover finds too.
TEST_F(DiagnosticsTest, ASecondWorkspaceWithOneIdIsReportedAndNotResolvedInto) {
  write("vault/readme.zym.md", "# Vault [[shop: __Workspace]]\n");
  write("vault/secret.zym.md", "# Carol [[carol: Person]]\n");
  // Runs again because SetUp indexed before vault existed; without it the clash would be unknown.
  index_workspaces(*server_, std::vector<WorkspaceFolder>{{uri(), "scratch"}});
  EXPECT_EQ(diagnose(uri("vault/readme.zym.md"), "\n# Vault [[shop: __Workspace]]\n"),
            std::vector<std::string>{"1:0-29 ZYMC003 Duplicate workspace ID 'shop': the workspace at " +
                                     workspace::path_to_slash_string(path("shop")) +
                                     " declares it too and was found first; give this workspace an id of its own "
                                     "(until then SQL queries leave it out)"});
  // The workspace found first keeps the id and gets no finding, so the clash is reported on one
  // side only.
  EXPECT_EQ(diagnose(uri("shop/readme.zym.md"), "# Shop [[shop: __Workspace]]\n"), std::vector<std::string>{});
  EXPECT_EQ(diagnose(uri("shop/refs.zym.md"), "# R [[r: T]]\n\n- to: [[#carol]]\n"),
            std::vector<std::string>{"2:6-16 ZYMC001 Object 'carol' not found"});
  // In the second workspace its own objects resolve.
  EXPECT_EQ(diagnose(uri("vault/refs.zym.md"), "# R [[r: T]]\n\n- to: [[#carol]]\n"), std::vector<std::string>{});
}

}  // namespace
}  // namespace zymc::lsp
