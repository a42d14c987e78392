// Each typed result as the exact JSON text the server answers with.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "lsp/protocol/write.hpp"

namespace zymc::lsp::protocol {
namespace {

// Builds values of the protocol result types, writes them with to_text or
// publish_diagnostics_params, and compares the output with literal JSON. The comparison is on the
// whole string, so member order, spacing and left-out members all count. A table covers the result
// types, and each text in it is also parsed and printed again to show that the writers agree with
// the general JSON printer. A separate test covers text that is not valid UTF-8.
struct Case {
  std::string name;
  std::function<std::string()> text;
  std::string json;
};

// The values built first are shared by rows that capture them by reference, so they must stay
// unchanged and in scope until the loop has run.
TEST(ProtocolWrite, EachResultAsItsJsonText) {
  const Range range = line_range(3, 1, 4);
  // The j delimiter matters in this test: some expected texts contain a parenthesis followed by a
  // quote, as in "Users (a.zym.md)", which would end a plain raw string early. Larger expected
  // texts are assembled from this one, so a change to how ranges are written is made in one place.
  const std::string range_json = R"j({"start":{"line":3,"character":1},"end":{"line":3,"character":4}})j";
  const Location at = location("file:///w/a.zym.md", 3, 1, 4);
  const std::string at_json = R"j({"uri":"file:///w/a.zym.md","range":)j" + range_json + "}";
  // Only the range, code and message are given; the severity 1 and the source "zymc" in the
  // expected text are supplied by the writer.
  const Diagnostic broken{range, "ZYMC001", "Object 'x' not found"};
  const std::string broken_json =
      R"j({"range":)j" + range_json + R"j(,"severity":1,"code":"ZYMC001","source":"zymc","message":"Object 'x' not found"})j";

  // The outcome must be set, because a default SqlQueryAnswer is written as the "No SQL query
  // provided" error. The row_count of 2 is not assigned anywhere here; it follows from the two
  // rows.
  SqlQueryAnswer ran;
  ran.outcome = SqlQueryAnswer::Outcome::Ran;
  ran.columns = {"__id", "n"};
  // The null cell must stay in its row as null, so that cells keep lining up with the columns.
  ran.rows = {{Json("a"), Json(12.5)}, {Json("b"), Json(nullptr)}};
  ran.table = "__id | n\n";
  ran.objects = 3;
  ran.edges = 0;

  // The child has a detail but no children, and the parent the reverse, so the one nested text
  // shows both members written and both left out.
  DocumentSymbol child{"Notes", "text", 15, line_range(2, 0, 5), line_range(2, 0, 5), {}};
  DocumentSymbol parent{"Users", std::nullopt, 5, line_range(0, 0, 7), line_range(0, 0, 7), {child}};

  // Absent and empty are kept apart: an optional without a value drops its key, or is null when it
  // is the whole result, while an empty list is written as []. The check mark's bytes stand in
  // ordinary literals because a raw string would keep the backslashes of \xE2 as text.
  const std::vector<Case> cases = {
      {"location", [&] { return to_text(at); }, at_json},
      {"hover: escapes, non-ASCII and a line break",
       [] { return to_text(Hover{"**\"U\"** \xE2\x9C\x93\n\\"}); },
       R"j({"contents":{"kind":"markdown","value":"**\"U\"** )j" "\xE2\x9C\x93" R"j(\n\\"}})j"},
      {"no hover", [] { return to_text(std::optional<Hover>()); }, "null"},
      {"completion items, optional members left out",
       [] {
         return to_text(std::vector<CompletionItem>{{"user", 6, "Person", "Users (a.zym.md)"}, {"Table", 7, {}, {}}});
       },
       R"j([{"label":"user","kind":6,"detail":"Person","documentation":"Users (a.zym.md)"},{"label":"Table","kind":7}])j"},
      {"no items", [] { return to_text(std::vector<CompletionItem>{}); }, "[]"},
      {"symbol information",
       [&] {
         return to_text(std::vector<SymbolInformation>{{"User (user)", 19, at, "Person"}, {"X (x)", 19, at, {}}});
       },
       R"j([{"name":"User (user)","kind":19,"location":)j" + at_json +
           R"j(,"containerName":"Person"},{"name":"X (x)","kind":19,"location":)j" + at_json + "}]"},
      {"document symbols, children left out when none",
       [&] { return to_text(std::vector<DocumentSymbol>{parent}); },
       R"j([{"name":"Users","kind":5,"range":{"start":{"line":0,"character":0},"end":{"line":0,"character":7}},)j"
       R"j("selectionRange":{"start":{"line":0,"character":0},"end":{"line":0,"character":7}},"children":[)j"
       R"j({"name":"Notes","detail":"text","kind":15,"range":{"start":{"line":2,"character":0},"end":{"line":2,)j"
       R"j("character":5}},"selectionRange":{"start":{"line":2,"character":0},"end":{"line":2,"character":5}}}]}])j"},
      {"workspace edit, documents in the order given",
       [&] {
         // The second document has no edits, yet its key is kept with an empty list. It also sorts
         // before the first, so a writer that sorted keys would fail this row.
         return to_text(WorkspaceEdit{{{"file:///b", {TextEdit{range, "new"}}}, {"file:///a", {}}}});
       },
       R"j({"changes":{"file:///b":[{"range":)j" + range_json + R"j(,"newText":"new"}],"file:///a":[]}})j"},
      {"workspace edit without changes", [] { return to_text(WorkspaceEdit{}); }, R"j({"changes":{}})j"},
      {"prepare rename", [&] { return to_text(PrepareRename{range, "user"}); },
       R"j({"range":)j" + range_json + R"j(,"placeholder":"user"})j"},
      {"diagnostic", [&] { return to_text(broken); }, broken_json},
      {"quick fix: the diagnostic and its range as sent",
       [&] {
         // A start of 1.5 is no valid range, and "extra" is no known member. Both must come back
         // untouched, which shows that the diagnostic and its range are passed on as JSON and not
         // rebuilt from typed fields.
         const Json sent = Json::parse(R"j({"code":"ZYMC001","range":{"start":1.5},"extra":[true]})j");
         return to_text(std::vector<QuickFix>{{"Replace with [[#a:b]]", sent, "file:///w", sent["range"], "[[#a:b]]"}});
       },
       R"j([{"title":"Replace with [[#a:b]]","kind":"quickfix","diagnostics":[{"code":"ZYMC001","range":{"start":1.5},)j"
       R"j("extra":[true]}],"edit":{"changes":{"file:///w":[{"range":{"start":1.5},"newText":"[[#a:b]]"}]}}}])j"},
      {"sql: no query", [] { return to_text(SqlQueryAnswer{}); }, R"j({"error":"No SQL query provided"})j"},
      {"sql: failed", [] { return to_text(SqlQueryAnswer::failed("near \"x\": syntax error")); },
       R"j({"success":false,"error":"near \"x\": syntax error"})j"},
      {"sql: rows",
       [&] { return to_text(ran); },
       R"j({"success":true,"columns":["__id","n"],"rows":[["a",12.5],["b",null]],"row_count":2,)j"
       R"j("table":"__id | n\n","stats":{"objects":3,"edges":0}})j"},
      {"command: nothing", [] { return to_text(CommandAnswer()); }, "null"},
      {"command: a tree", [] { return to_text(CommandAnswer(Json{{"workspaces", Json::array()}})); },
       R"j({"workspaces":[]})j"},
      {"published diagnostics with the editor's version",
       [&] { return publish_diagnostics_params("file:///w/a.zym.md", 4, {broken}); },
       R"j({"uri":"file:///w/a.zym.md","version":4,"diagnostics":[)j" + broken_json + "]}"},
      {"published diagnostics without a version",
       [] { return publish_diagnostics_params("file:///w/a.zym.md", std::nullopt, {}); },
       R"j({"uri":"file:///w/a.zym.md","diagnostics":[]})j"},
      {"capabilities: text synchronisation alone", [] { return to_text(InitializeResult{}); },
       R"j({"capabilities":{"textDocumentSync":{"openClose":true,"change":1,"save":{"includeText":true}}}})j"},
      {"capabilities: lists of texts",
       [] {
         ServerCapabilities c;
         c.completion_triggers = std::vector<std::string>{"[", "\""};
         // An empty list still counts as set, so executeCommandProvider appears with no commands.
         // The capabilities left unset here are omitted, while textDocumentSync is written even
         // for a default result.
         c.commands = std::vector<std::string>{};
         return to_text(InitializeResult{c});
       },
       R"j({"capabilities":{"textDocumentSync":{"openClose":true,"change":1,"save":{"includeText":true}},)j"
       R"j("completionProvider":{"triggerCharacters":["[","\""]},"executeCommandProvider":{"commands":[]}}})j"},
      {"window message", [] { return to_text(WindowMessage{MessageType::Warning, "a \"b\"\n"}); },
       R"j({"type":2,"message":"a \"b\"\n"})j"},
  };
  for (const Case& c : cases) {
    const std::string text = c.text();
    EXPECT_EQ(text, c.json) << c.name;
    // Read back, it prints the same: the text is JSON as the printer writes it.
    EXPECT_EQ(json::dump(*json::parse(text).value, false), text) << c.name;
  }
}

// The byte FF can never occur in UTF-8. It is replaced by U+FFFD, whose encoding is EF BF BD, and
// the letters on either side survive.
TEST(ProtocolWrite, InvalidUtf8IsWrittenAsThePrinterWritesIt) {
  // The literal is split after \xFF because a hex escape takes every hex digit that follows, and b
  // is one.
  EXPECT_EQ(to_text(Hover{"a\xFF" "b"}), R"j({"contents":{"kind":"markdown","value":"a)j" "\xEF\xBF\xBD" R"j(b"}})j");
}

}  // namespace
}  // namespace zymc::lsp::protocol
