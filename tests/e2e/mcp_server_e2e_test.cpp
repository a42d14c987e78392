// The `zymc mcp` process: start-up checks, the handshake, the service over standard input
// and output, and the end of input.
#include <set>

#include "e2e/e2e_support.hpp"

namespace zymc::e2e {
namespace {

using testing::fixture_path;
using testing::run_zymc;

// The answers on standard output by id; every line must be one JSON message.
std::map<std::string, Json> answers(const std::string& out) {
  // Keys are the id as dumped JSON, so the number 1 is found under 1 and the string p under "p"
  // with its quotes. An answer whose key is already taken goes under the key plus an apostrophe:
  // two answers with a null id become null and null', in the order they were written.
  std::map<std::string, Json> by_id;
  std::size_t start = 0;
  while (start < out.size()) {
    const std::size_t nl = out.find('\n', start);
    EXPECT_NE(nl, std::string::npos) << "unterminated line";
    // EXPECT_NE does not stop the function. Without this break, nl + 1 would wrap from npos to 0
    // and the loop would start over on the same output for ever.
    if (nl == std::string::npos) break;
    const Json m = json_of(out.substr(start, nl - start));
    by_id[json::dump(m["id"], false) + (by_id.count(json::dump(m["id"], false)) ? "'" : "")] = m;
    start = nl + 1;
  }
  return by_id;
}

// A tool's own result is JSON carried as text inside the JSON-RPC answer, so it takes a second
// parse to reach fields such as success or error.
Json envelope_of(const Json& answer) {
  return json_of(answer["result"]["content"][0]["text"].get<std::string>());
}

TEST(McpServerE2e, HandshakeFailuresAreReportedAndEndWithStatusZero) {
  struct Case {
    std::string input;
    std::string err;
  };
  // Two cases for each step of the handshake: the input ends where the message is due, or another
  // request comes in its place. That request is echoed in the error, and standard error is
  // compared whole, so nothing else may be printed there.
  const std::vector<Case> cases = {
      {"", "[mcp] failed to start server: connection closed: initialized request\n"},
      {R"({"jsonrpc":"2.0","id":1,"method":"ping"})" "\n",
       "[mcp] failed to start server: expect initialized request, but received: "
       R"({"jsonrpc":"2.0","id":1,"method":"ping"})" "\n"},
      {kInitialize + "\n", "[mcp] failed to start server: connection closed: initialize notification\n"},
      {kInitialize + "\n" + R"({"jsonrpc":"2.0","id":2,"method":"tools/list"})" "\n",
       "[mcp] failed to start server: expect initialized notification, but received: "
       R"({"jsonrpc":"2.0","id":2,"method":"tools/list"})" "\n"},
  };
  for (const auto& c : cases) {
    const auto r = run_zymc({"mcp"}, c.input);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, c.err);
  }
}

TEST(McpServerE2e, EveryRequestReceivedBeforeTheEndOfInputIsAnswered) {
  std::vector<std::string> messages;
  const std::string ws = fixture_path("mcp/ws");
  for (int i = 1; i <= 24; ++i) messages.push_back(tool_call(i, "zymc_search_objects", {{"path", ws}, {"query", "a"}}));
  messages.push_back(R"({"jsonrpc":"2.0","id":"p","method":"ping"})");
  // A cancellation is a notification and gets no answer of its own. The loop below still demands
  // an ordinary result for id 3.
  messages.push_back(R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":3}})");
  // Neither this line nor the next has an id to answer to, so both errors come back with a null
  // id: -32700 for text that does not parse, -32600 for JSON that is no valid request.
  messages.push_back("this is not json");
  messages.push_back(R"({"jsonrpc":"2.0","result":{}})");
  messages.push_back(R"({"jsonrpc":"2.0","id":"m","method":"no/such/method"})");
  const auto r = run_zymc({"mcp"}, session(messages));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err.find("[mcp]"), std::string::npos) << r.err;
  const auto by_id = answers(r.out);
  for (int i = 1; i <= 24; ++i) {
    // Stops here with the missing id, before at() would throw on it.
    ASSERT_TRUE(by_id.count(std::to_string(i))) << i;
    EXPECT_EQ(by_id.at(std::to_string(i))["result"]["isError"], false);
  }
  EXPECT_EQ(json::dump(by_id.at("\"p\"")["result"], false), "{}");
  // Relies on the order of output: the parse error has to be written before the invalid request to
  // get the plain null key.
  EXPECT_EQ(by_id.at("null")["error"]["code"], -32700);
  EXPECT_EQ(by_id.at("null'")["error"]["code"], -32600);
  EXPECT_EQ(by_id.at("\"m\"")["error"]["code"], -32601);
  EXPECT_EQ(by_id.size(), 24u + 1 + 2 + 1 + 1);  // with the initialize answer
}

TEST(McpServerE2e, StartUpRefusesBadWithSets) {
  const std::string ws = fixture_path("mcp/ws");
  struct Case {
    std::vector<std::string> args;
    std::string last_line;
    bool security_line;
  };
  // The last case has the root inside the --with folder: a parent of the root counts as outside
  // it.
  const std::vector<Case> cases = {
      {{"mcp", "-w", "/nonexistent/zymc"}, "error: --with path does not exist: /nonexistent/zymc", false},
      {{"mcp", "-w", ws, "-w", ws}, "error: --with path given twice: " + ws, false},
      {{"mcp", "--force-root", "/nonexistent/root", "-w", ws},
       "error: --with path " + ws + " is outside --force-root: path containment check failed: root not accessible",
       true},
      {{"mcp", "--force-root", fixture_path("mcp/ws/storage"), "-w", ws},
       "error: --with path " + ws + " is outside --force-root: path '" + ws + "' is outside workspace root '" +
           fixture_path("mcp/ws/storage") + "'",
       true},
  };
  for (const auto& c : cases) {
    // An initialize request is waiting on the input, so the empty output below shows that the
    // refusal comes before any message is answered.
    const auto r = run_zymc(c.args, kInitialize + "\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(ends_with(r.err, c.last_line + "\n")) << r.err;
    // True only when the tag is at the very start of standard error; finding it later, or not at
    // all, counts as false.
    EXPECT_EQ(r.err.find("[Core][SECURITY][security-rejection]") == 0, c.security_line) << r.err;
  }
}

TEST(McpServerE2e, ForceRootAndWithBoundEveryCall) {
  const std::string ws = fixture_path("mcp/ws");
  const std::string outside = fixture_path("workspace/project");
  {
    // Without --with, a root that does not exist does not prevent start-up: the session ends with
    // 0 and the call itself is refused.
    const auto r = run_zymc({"mcp", "--force-root", "/nonexistent/root"},
                            session({tool_call(1, "zymc_get_tree", {{"path", ws}})}));
    EXPECT_EQ(r.status, 0);
    const auto by_id = answers(r.out);
    EXPECT_EQ(envelope_of(by_id.at("1"))["error"]["code"], "out-of-root");
  }
  {
    // Both calls look up the same ref, so only the path differs between the one that succeeds and
    // the one that fails.
    const auto r = run_zymc({"mcp", "--force-root", ws, "-w", ws},
                            session({tool_call(1, "zymc_locate_object", {{"path", ws}, {"ref", "db"}}),
                                     tool_call(2, "zymc_locate_object", {{"path", outside}, {"ref", "db"}})}));
    EXPECT_EQ(r.status, 0);
    const auto by_id = answers(r.out);
    EXPECT_EQ(envelope_of(by_id.at("1"))["success"], true) << json::dump(by_id.at("1"), false);
    EXPECT_EQ(by_id.at("2")["result"]["isError"], true);
  }
}

// The guide served by the tool and the resource is the guide file byte for byte, and it
// is a clean ZYM.md document.
TEST(McpServerE2e, GuideIsTheGuideFileAndValidatesCleanly) {
  // The initialize with id 3 is there for its serverInfo, which gives the version to compare with
  // the guide's.
  const auto r = run_zymc({"mcp"}, session({tool_call(1, "zymc_get_guide", Json::object()),
                                            R"({"jsonrpc":"2.0","id":2,"method":"resources/read","params":{"uri":"zymc://guide"}})",
                                            R"({"jsonrpc":"2.0","id":3,"method":"initialize","params":{}})"}));
  const auto by_id = answers(r.out);
  const std::string guide = by_id.at("1")["result"]["content"][0]["text"].get<std::string>();
  EXPECT_EQ(guide, testing::read_file(std::string(ZYMC_SOURCE_DIR) + "/src/mcp/guide.zym.md"));
  EXPECT_EQ(by_id.at("2")["result"]["contents"][0]["text"], guide);
  // The line breaks on both sides make this match a whole line, so a longer version that merely
  // begins with the server's does not pass.
  EXPECT_NE(guide.find("\n- version: " + by_id.at("3")["result"]["serverInfo"]["version"].get<std::string>() + "\n"),
            std::string::npos);

  testing::TempDir temp;
  const std::filesystem::path dir = temp.path();
  temp.write("guide.zym.md", guide);
  const auto validated = run_zymc({"workspace", "validate", dir.string()});
  EXPECT_EQ(validated.out, "[]\n");
  EXPECT_EQ(validated.status, 0);
  // The text searched for below has no space after its colon, so it depends on the compact output
  // of --no-pretty.
  const auto parsed = run_zymc({"parse", "-i", (dir / "guide.zym.md").string(), "--no-pretty"});
  EXPECT_EQ(parsed.status, 0) << parsed.err;
  EXPECT_EQ(parsed.out.find(R"("__kind":"__ParsingError")"), std::string::npos);
}

}  // namespace
}  // namespace zymc::e2e
