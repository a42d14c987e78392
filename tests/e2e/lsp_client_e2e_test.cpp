// The real-client check: the protocol client libraries (installed with npm into
// tests/e2e/lsp_client) drive `zymc lsp` over a fixture folder and a scratch copy of a
// second one, which a rename changes; client.mjs prints a summary that is checked here.
#include <filesystem>

#include "e2e/e2e_support.hpp"
#include "support/temp_dir.hpp"

namespace zymc::e2e {
namespace {

using testing::fixture_path;
using testing::run_program;

// Keeps the order of the list, so the comparisons below check the order of the answers as well as
// their content.
std::vector<std::string> texts(const Json& list) {
  std::vector<std::string> out;
  for (const Json& item : list) out.push_back(item.get<std::string>());
  return out;
}

TEST(LspClientE2e, ASessionFromInitializeToExit) {
  const std::filesystem::path dir = std::filesystem::path(ZYMC_SOURCE_DIR) / "tests/e2e/lsp_client";
  install_npm_client(dir, "vscode-languageserver-protocol");
  // A failed ASSERT inside install_npm_client returns only from that helper; without this check
  // the session would start without its libraries.
  if (HasFatalFailure()) return;
  // The session writes files: it runs on scratch copies of the fixture folders.
  const zymc::testing::TempDir scratch;
  const std::string folder = (scratch.path() / "fixture").string();
  const std::string rename_folder = (scratch.path() / "rename").string();
  std::filesystem::copy(fixture_path("lsp/folder"), folder, std::filesystem::copy_options::recursive);
  std::filesystem::copy(fixture_path("lsp/rename"), rename_folder, std::filesystem::copy_options::recursive);
  const std::string desk = rename_folder + "/desk";
  const auto r = run_program({"node", (dir / "client.mjs").string(), ZYMC_BINARY, folder, rename_folder});
  // The status comes first, as the output is worth parsing only after a normal end; a summary can
  // still report a problem of its own under "failure".
  ASSERT_EQ(r.status, 0) << r.err;
  const Json s = json_of(r.out);
  ASSERT_FALSE(s.contains("failure")) << json::dump(s, true);

  // The comparisons of dumped JSON cover the whole compact text, so an added member or a changed
  // member order fails them too.
  EXPECT_EQ(json::dump(s["beforeInitialize"], false), R"({"code":-32002,"message":"Server not initialized"})");
  EXPECT_EQ(json::dump(s["capabilities"], false),
            R"({"textDocumentSync":{"openClose":true,"change":1,"save":{"includeText":true}},"hoverProvider":true,)"
            R"("completionProvider":{"triggerCharacters":["[","#",":","."]},"definitionProvider":true,)"
            R"("referencesProvider":true,"documentSymbolProvider":true,"workspaceSymbolProvider":true,)"
            R"("codeActionProvider":true,"renameProvider":{"prepareProvider":true},)"
            R"("executeCommandProvider":{"commands":["zymc.dumpIndex"]}})");
  EXPECT_TRUE(s["serverInfo"].is_null());
  EXPECT_EQ(texts(s["logsAtInitialize"]), (std::vector<std::string>{"3 Found ZYMC workspace 'shop' at " + folder + "/shop",
                                                                     "3 Found ZYMC workspace 'desk' at " + desk}));
  EXPECT_EQ(s["initializedLog"], "ZYMC LSP initialized with 2 workspace(s)");
  EXPECT_EQ(json::dump(s["registrations"], false),
            R"([{"registrations":[{"id":"zymc-watch-files","method":"workspace/didChangeWatchedFiles",)"
            R"("registerOptions":{"watchers":[{"globPattern":"**/*.zym.md"}]}}]}])");

  // Places read line:start-end, counted from 0 with the end excluded, as in the protocol:
  // [[#lead]] is nine characters, hence 8-17. These three diagnostics come back in every later
  // state of the document, so they are named once.
  const std::string ambiguous = "3:8-17 ZYMC002 Ambiguous reference 'lead' - multiple objects match";
  const std::string field =
      "4:8-22 ZYMC009 Reference 'node.role' cannot be unequivocally resolved to an object or a field: object with "
      "__id 'node.role'; field 'role' on object 'node' (value: \"admin\")";
  const std::string shared = "15:6-13 ZYMC003 Duplicate ID 'cfg' found in multiple files";
  EXPECT_EQ(texts(s["opened"]),
            (std::vector<std::string>{"2:9-17 ZYMC001 Object 'bob' not found. Did you mean [[#people:staff.bob]]?",
                                      ambiguous, field, "5:14-26 ZYMC001 Object 'nowhere' not found", shared}));
  // Of the five diagnostics only the first carries a suggestion, and the one action offered
  // replaces exactly its range, 2:9-17, with the suggested reference.
  ASSERT_EQ(s["actions"].size(), 1u);
  EXPECT_EQ(s["actions"][0]["title"], "Replace with [[#people:staff.bob]]");
  EXPECT_EQ(s["actions"][0]["kind"], "quickfix");
  EXPECT_EQ(json::dump(s["actions"][0]["edit"], false),
            R"([{"range":{"start":{"line":2,"character":9},"end":{"line":2,"character":17}},)"
            R"("newText":"[[#people:staff.bob]]"}])");
  // The fix resolves the reference; ranged edits apply in order at UTF-16 columns (the
  // second one removes "日本 😀", five code units).
  EXPECT_EQ(texts(s["afterFix"]),
            (std::vector<std::string>{ambiguous, field, "5:14-26 ZYMC001 Object 'nowhere' not found", shared}));
  // Removing the five code units moves [[#nowhere]] from 14-26 to 9-21. The emoji counts as two
  // units; counted as one character, the reference would start at 10.
  EXPECT_EQ(texts(s["afterEdits"]),
            (std::vector<std::string>{"2:9-20 ZYMC001 Object 'nobody' not found", ambiguous, field,
                                      "5:9-21 ZYMC001 Object 'nowhere' not found", shared}));
  EXPECT_EQ(texts(s["scratch"]),
            (std::vector<std::string>{
                "2:4-13 ZYMC003 Duplicate ID 'twice' (first defined on line 1)",
                "6:0-9 invalid_map_entry invalid_map_entry: field: settings, object: [[#twice.server]]",
                "8:0-30 ZYMC004 Workspace 'elsewhere' must be defined in readme.zym.md, not here"}));

  EXPECT_EQ(texts(s["documentSymbols"]), (std::vector<std::string>{"Commandes ouvertes(Remarques Première)", "Cfg"}));
  EXPECT_EQ(texts(s["workspaceSymbols"]),
            std::vector<std::string>{"Bob (bob) 19 Person file://" + folder + "/shop/people/staff.zym.md"});

  // The save defines "nobody": the open document is diagnosed again without that error.
  EXPECT_EQ(texts(s["afterSave"]),
            (std::vector<std::string>{ambiguous, field, "5:9-21 ZYMC001 Object 'nowhere' not found", shared}));
  // "lead" is listed twice, which is why [[#lead]] is ambiguous above, and "nobody" is there
  // because the save has already reached the index.
  EXPECT_EQ(json::dump(s["sqlRows"], false), R"([["lead"],["lead"],["nobody"],["staff.bob"]])");
  // A refused statement is still an ordinary answer with success false, unlike the error objects
  // with a code that the protocol failures give.
  EXPECT_EQ(json::dump(s["sqlWrite"], false), R"({"success":false,"error":"statement is not a read-only query"})");
  // desk precedes shop here, while the log at initialize names shop first: the tree does not
  // follow the order in which the folders were found.
  EXPECT_EQ(json::dump(s["tree"], false),
            R"({"mode":"file","workspaces":["desk )" + rename_folder + R"(","shop )" + folder + R"("]})");
  // The command itself answers null; its text arrives as log lines, which are checked next.
  EXPECT_TRUE(s["dumpIndex"].is_null());
  EXPECT_EQ(texts(s["dumpIndexLog"]), (std::vector<std::string>{"=== ZYMC Workspace Index ===", "",
                                                                "Workspace: 'shop'", "  Root: " + folder + "/shop"}));
  // Changes on disk, seen by the server's own watch: the open document is diagnosed
  // against each new state, and the query answers follow.
  const std::vector<std::string> found = {ambiguous, field, shared};
  // The two states differ only in whether some file defines "nowhere"; "nobody" is in neither,
  // since the save defined it.
  const std::vector<std::string> missing = {ambiguous, field, "5:9-21 ZYMC001 Object 'nowhere' not found", shared};
  struct Step {
    std::string name;
    std::string places;
    std::vector<std::string> diagnostics;
  };
  // The steps build on each other, so their order matters. Only a file defining "nowhere" clears
  // the error: modifying it to "somewhere" brings the error back, and renaming the file changes
  // the path but not the diagnostics. After "ignored" the query finds nothing, just as after
  // "deleted".
  const std::vector<Step> steps = {
      {"created", "nowhere shop/places.zym.md", found},
      {"modified", "somewhere shop/places.zym.md", missing},
      {"renamed", "somewhere shop/spots.zym.md", missing},
      {"deleted", "", missing},
      {"recreated", "nowhere shop/places.zym.md", found},
      {"ignored", "", missing},
  };
  for (const Step& step : steps) {
    EXPECT_EQ(s["disk"][step.name]["places"], step.places) << step.name;
    EXPECT_EQ(texts(s["disk"][step.name]["diagnostics"]), step.diagnostics) << step.name;
  }

  // The questions, over a buffer that is not on disk (nav.zym.md), once the save above has
  // put "nobody", a Person, into the workspace.
  const Json& hover = s["hover"];
  EXPECT_EQ(hover[0]["kind"], "markdown");
  EXPECT_EQ(hover[0]["value"],
            "**Bob** `Person`\n\n\xF0\x9F\x94\x8D `shop:people:bob`\n\xF0\x9F\x93\x81 shop/people/staff.zym.md\n"
            "- role: admin");
  EXPECT_EQ(hover[1]["value"], "**Node** `.role`\n\nType: `string`\n\nadmin");
  EXPECT_TRUE(hover[2].is_null());
  // The places in staff and crew end at column 100, past the headings that kindReferences below
  // ends at 22 and 23; the one in the nav buffer ends at 29. The last question has no definition
  // and gives null.
  EXPECT_EQ(json::dump(s["definition"], false),
            R"(["shop/people/staff.zym.md@2:0-100","shop/ops/crew.zym.md@0:0-100","shop/nav.zym.md@0:0-29",null])");
  // "nobody" among the prefix matches shows that completion sees the saved object. __Object comes
  // after Team because an underscore follows the capitals in byte order.
  EXPECT_EQ(json::dump(s["completion"], false),
            R"({"prefix":["nobody/6/Person","staff.bob/6/Person"],"fuzzy":["staff.bob/6/Person"],)"
            R"("kinds":["Guide/7/-","Order/7/-","Person/7/-","Table/7/-","Team/7/-","__Object/7/-"],)"
            R"("members":["bob/6/Person"]})");
  EXPECT_EQ(texts(s["references"]),
            (std::vector<std::string>{"shop/nav.zym.md@2:9-24", "shop/people/staff.zym.md@2:7-22"}));
  EXPECT_EQ(texts(s["kindReferences"]),
            (std::vector<std::string>{"shop/ops/crew.zym.md@0:0-23", "shop/people/staff.zym.md@2:0-22",
                                      "shop/people/staff.zym.md@6:0-23", "shop/scratch.zym.md@0:0-27"}));

  // The rename, from the open rooms.zym.md, reaches the closed items.zym.md; once applied,
  // the workspace validates clean.
  EXPECT_EQ(json::dump(s["prepareRename"], false),
            R"({"range":{"start":{"line":2,"character":12},"end":{"line":2,"character":22}},"placeholder":"lampe"})");
  EXPECT_EQ(json::dump(s["renameEdits"], false),
            R"({"desk/items.zym.md":["0:13-17 euchte"],)"
            R"("desk/rooms.zym.md":["2:16-20 euchte","2:31-35 euchte","3:13-17 euchte","4:12-16 euchte"]})");
  EXPECT_TRUE(s["refusedRename"].is_null());
  // A separate process reads the folder from disk, so this passes only if the edits to both files
  // were written and agree with each other.
  const auto validate = run_program({ZYMC_BINARY, "workspace", "validate", desk});
  EXPECT_EQ(validate.status, 0) << validate.out << validate.err;
  EXPECT_EQ(validate.out, "[]\n");
  const std::string rooms = zymc::testing::read_file(desk + "/rooms.zym.md");
  // In the dotted references only the object's part changes; .schirm and .watt stay as they were.
  EXPECT_EQ(rooms, "# B\xC3\xBCro \xF0\x9F\x98\x80 [[buero: Room]]\n\n- light: \xF0\x9F\x98\x80 [[#leuchte]] und "
                   "[[#leuchte]]\n- shade: [[#leuchte.schirm]]\n- watt: [[#leuchte.watt]]\n");
  EXPECT_NE(zymc::testing::read_file(desk + "/items.zym.md").find("[[leuchte: Item]]"), std::string::npos);

  EXPECT_EQ(json::dump(s["unknownMethod"], false), R"({"code":-32601,"message":"Method not found"})");
  EXPECT_TRUE(s["shutdown"].is_null());
  EXPECT_EQ(json::dump(s["afterShutdown"], false), R"({"code":-32600,"message":"Invalid request"})");
  // The protocol asks for status 0 when exit follows shutdown and 1 otherwise, so this also shows
  // that the request refused after shutdown did not undo it.
  EXPECT_EQ(s["exitCode"], 0);
  EXPECT_EQ(texts(s["stderrTail"]), std::vector<std::string>{"[zymc] LSP server shutting down"});
}

}  // namespace
}  // namespace zymc::e2e
