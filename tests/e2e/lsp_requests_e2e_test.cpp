// The language server over stdio as an editor drives it, where requests and edits meet:
// slow queries hold up no hover or edit and answer RequestCancelled once when cancelled,
// exit stops running work and gives the status of the life cycle, malformed positions are
// refused, renames onto an existing id are refused, and edits of unopened documents or of
// older versions are left alone.
#include <map>
#include <string>
#include <vector>

#include "e2e/e2e_support.hpp"
#include "e2e/lsp_process.hpp"

namespace zymc::e2e {
namespace {

// A query that runs until it is interrupted (or its time limit passes).
const std::string kEndless = "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c) SELECT count(*) FROM c";

std::string folder_uri() { return "file://" + testing::fixture_path("lsp/faults"); }
std::string a_uri() { return folder_uri() + "/a.zym.md"; }
std::string c_uri() { return folder_uri() + "/c.zym.md"; }

const std::string kA = "## Alice [[alice: Person]]\n\n- friend: [[#bob]]\n- other: [[#carol]]\n\n## Bob [[bob: Person]]\n";

Json at(const std::string& uri, int line, int character) {
  return {{"textDocument", {{"uri", uri}}}, {"position", {{"line", line}, {"character", character}}}};
}

Json query(const std::string& sql) {
  return {{"command", "zymc.runSqlQuery"}, {"arguments", Json::array({sql, a_uri()})}};
}

void open_a(LspProcess& lsp) {
  lsp.notify("textDocument/didOpen",
             {{"textDocument", {{"uri", a_uri()}, {"languageId", "markdown"}, {"version", 1}, {"text", kA}}}});
}

std::string hover_text(const Json& answer) {
  const Json& result = answer["result"];
  return result.is_object() ? result["contents"]["value"].get<std::string>() : "null";
}

int error_code(const Json& answer) { return answer.contains("error") ? answer["error"]["code"].get<int>() : 0; }

// How many answers each request id got.
std::map<int, int> answer_counts(const std::vector<Json>& messages) {
  std::map<int, int> counts;
  for (const Json& m : messages) {
    if (!m.contains("method") && m.contains("id") && m["id"].is_number_integer()) ++counts[m["id"].get<int>()];
  }
  return counts;
}

// Queries that only end when interrupted hold up neither a hover nor an edit: both are
// answered while every query still runs or waits; cancelled, each query is answered
// RequestCancelled, once.
TEST(LspRequests, SlowQueriesHoldUpNoEditAndCancelledOnesAnswerOnce) {
  LspProcess lsp;
  lsp.start(folder_uri());
  open_a(lsp);
  const std::vector<int> queries = {10, 11, 12, 13, 14, 15, 16, 17};
  for (int id : queries) lsp.request(id, "workspace/executeCommand", query(kEndless));
  lsp.request(20, "textDocument/hover", at(a_uri(), 2, 14));
  lsp.notify("textDocument/didChange", {{"textDocument", {{"uri", a_uri()}, {"version", 2}}},
                                        {"contentChanges", Json::array({{{"text", "## A [[a: T]]\n\n- f: [[#nobody]]\n"}}})}});
  lsp.request(21, "textDocument/hover", at(a_uri(), 2, 8));
  const Json before = lsp.wait_answer(20);
  const Json after = lsp.wait_answer(21);
  const std::size_t published = lsp.wait_for([&](const Json& m) {
    return m.value("method", "") == "textDocument/publishDiagnostics" && m["params"].value("version", 0) == 2;
  });
  EXPECT_NE(hover_text(before).find("**Bob**"), std::string::npos) << hover_text(before);
  EXPECT_NE(hover_text(after).find("Object 'nobody' not found"), std::string::npos) << hover_text(after);
  EXPECT_NE(json::dump(lsp.message(published), false).find("nobody"), std::string::npos);
  // No query has been answered yet: they run (or wait) until cancelled.
  for (const auto& [id, count] : answer_counts(lsp.messages())) {
    EXPECT_TRUE(id < 10 || id > 17) << "query " << id << " answered before its cancellation";
  }

  for (int id : queries) lsp.notify("$/cancelRequest", {{"id", id}});
  for (int id : queries) EXPECT_EQ(error_code(lsp.wait_answer(id)), -32800) << id;
  lsp.request(30, "shutdown", nullptr);
  lsp.wait_answer(30);
  lsp.notify("exit", nullptr);
  EXPECT_EQ(lsp.wait_exit(), 0);
  for (const auto& [id, count] : answer_counts(lsp.messages())) EXPECT_EQ(count, 1) << "answers to " << id;
}

// Exit ends the session at once: running queries are stopped (answered RequestCancelled,
// if at all, never with their own result), and the status says whether shutdown came first.
TEST(LspRequests, ExitStopsRunningWorkAndGivesTheLifeCycleStatus) {
  struct Case {
    std::string name;
    bool shutdown;
    int queries;
    int status;
  };
  const std::vector<Case> cases = {
      {"exit without shutdown", false, 0, 1},
      {"exit after shutdown", true, 0, 0},
      {"exit with queries running, without shutdown", false, 3, 1},
      {"exit with queries running, after shutdown", true, 3, 0},
  };
  for (const Case& c : cases) {
    LspProcess lsp;
    lsp.start(folder_uri());
    for (int i = 0; i < c.queries; ++i) lsp.request(10 + i, "workspace/executeCommand", query(kEndless));
    if (c.shutdown) {
      lsp.request(30, "shutdown", nullptr);
      lsp.wait_answer(30);
    }
    lsp.notify("exit", nullptr);
    EXPECT_EQ(lsp.wait_exit(), c.status) << c.name;
    for (const Json& m : lsp.messages()) {
      if (m.contains("id") && m["id"].is_number_integer() && m["id"].get<int>() >= 10 && m["id"].get<int>() < 20) {
        EXPECT_EQ(error_code(m), -32800) << c.name << ": " << json::dump(m, false);
      }
    }
  }
}

// Every request that takes a position refuses one that is missing or is not a whole
// number from 0 to 2^31 - 1, instead of reading it as the start of the file.
TEST(LspRequests, MalformedPositionsAreInvalidParams) {
  LspProcess lsp;
  lsp.start(folder_uri());
  open_a(lsp);
  const std::vector<std::pair<std::string, Json>> positions = {
      {"missing", nullptr},
      {"empty", Json::object()},
      {"negative", {{"line", -1}, {"character", -1}}},
      {"2^64", Json::parse(R"({"line": 18446744073709551616, "character": 0})")},
      {"1e300 and 1.5", Json::parse(R"({"line": 1e300, "character": 1.5})")},
      {"texts", {{"line", "4"}, {"character", "12"}}},
      {"2^31", {{"line", 2147483648LL}, {"character", 0}}},
      {"no character", {{"line", 4}}},
  };
  const std::vector<std::string> methods = {"textDocument/hover",      "textDocument/definition",
                                            "textDocument/completion", "textDocument/references",
                                            "textDocument/prepareRename", "textDocument/rename"};
  int id = 100;
  for (const auto& [name, position] : positions) {
    for (const std::string& method : methods) {
      Json params = {{"textDocument", {{"uri", a_uri()}}}, {"newName", "zed"}, {"context", {{"includeDeclaration", true}}}};
      if (!position.is_null()) params["position"] = position;
      lsp.request(++id, method, params);
      const Json answer = lsp.wait_answer(id);
      EXPECT_EQ(error_code(answer), -32602) << method << " at " << name << ": " << json::dump(answer, false);
    }
  }
  // A good position past the end of the file is no error.
  lsp.request(++id, "textDocument/hover", at(a_uri(), 999, 0));
  EXPECT_TRUE(lsp.wait_answer(id)["result"].is_null());
}

// A rename onto an id another object bears (in the same file, in another file, the
// workspace's own id) is refused, naming the clash; a free id is renamed.
TEST(LspRequests, RenameOntoAnExistingIdIsRefused) {
  LspProcess lsp;
  lsp.start(folder_uri());
  open_a(lsp);
  struct Case {
    std::string new_name;
    std::string message;  // empty: edits expected
  };
  const std::vector<Case> cases = {
      {"alice", "Cannot rename 'bob' to 'alice': an object with the id 'alice' already exists in " + a_uri() + " at line 1"},
      {"carol", "Cannot rename 'bob' to 'carol': an object with the id 'carol' already exists in " + c_uri() + " at line 1"},
      {"re", "Cannot rename 'bob' to 're': the workspace with the id 're' already exists in " + folder_uri() +
                 "/readme.zym.md at line 1"},
      {"zed", ""},
  };
  int id = 100;
  for (const Case& c : cases) {
    Json params = at(a_uri(), 5, 12);
    params["newName"] = c.new_name;
    lsp.request(++id, "textDocument/rename", params);
    const Json answer = lsp.wait_answer(id);
    if (c.message.empty()) {
      EXPECT_TRUE(answer["result"].is_object()) << json::dump(answer, false);
      continue;
    }
    EXPECT_EQ(error_code(answer), -32803) << c.new_name << ": " << json::dump(answer, false);
    EXPECT_EQ(answer["error"].value("message", ""), c.message);
  }
}

// Edits the server must not apply: one for a document never opened (the disk text stays
// indexed), one with an older version than the text it has (the newer text stays, and the
// diagnostics say which version they were computed for).
TEST(LspRequests, EditsOfUnopenedDocumentsAndOlderVersionsAreIgnored) {
  LspProcess lsp;
  lsp.start(folder_uri());
  open_a(lsp);
  lsp.notify("textDocument/didChange",
             {{"textDocument", {{"uri", c_uri()}, {"version", 7}}},
              {"contentChanges", Json::array({{{"range", {{"start", {{"line", 2}, {"character", 7}}},
                                                          {"end", {{"line", 2}, {"character", 7}}}}},
                                               {"text", "0"}}})}});
  lsp.request(1, "textDocument/hover", at(a_uri(), 3, 12));
  EXPECT_NE(hover_text(lsp.wait_answer(1)).find("**Carol**"), std::string::npos);

  const auto change = [&](int version, const std::string& text) {
    lsp.notify("textDocument/didChange", {{"textDocument", {{"uri", a_uri()}, {"version", version}}},
                                          {"contentChanges", Json::array({{{"text", text}}})}});
  };
  change(10, "## New [[new: T]]\n");
  change(5, "## Old [[old: T]]\n\n- r: [[#gone]]\n");
  lsp.request(2, "textDocument/documentSymbol", {{"textDocument", {{"uri", a_uri()}}}});
  const Json symbols = lsp.wait_answer(2)["result"];
  ASSERT_EQ(symbols.size(), 1u) << json::dump(symbols, false);
  EXPECT_EQ(symbols[0]["name"], "New");
  std::vector<int> versions;
  for (const Json& m : lsp.messages()) {
    if (m.value("method", "") == "textDocument/publishDiagnostics" && m["params"]["uri"] == a_uri()) {
      versions.push_back(m["params"].value("version", -1));
    }
  }
  EXPECT_EQ(versions, (std::vector<int>{1, 10}));
}

}  // namespace
}  // namespace zymc::e2e
