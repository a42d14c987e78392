/*
 * Calls dispatch_mcp_request directly, with no pipes or threads, and pins what each method
 * answers. The outcome is a variant of a JSON result and an rpc::RpcError: tests expecting an
 * error look with get_if, while those expecting a result use std::get, which throws and so fails
 * the test if an error came back. Results are mostly compared as compact JSON text, so the order
 * of keys counts as well as their values. All the tests share one constant tool table.
 */
#include <gtest/gtest.h>

#include "mcp/server.hpp"
#include "support/test_support.hpp"

namespace zymc::mcp {
namespace {

// Built on first use and then shared by all the tests here; being const, it cannot be changed by
// one test under another.
const McpServer& server() {
  static const McpServer s = build_tool_table();
  return s;
}

// Unwrapping the parsed value throws if a test's own JSON is malformed, so a typo in a case does
// not pass as empty params.
Json params_of(const std::string& text) { return json::parse(text).value.value(); }

TEST(McpDispatch, FixedAnswers) {
  struct Case {
    std::string method;
    std::string answer;  // result as compact JSON, or "error <code> <message>"
  };
  const std::vector<Case> cases = {
      {"ping", "{}"},
      {"resources/templates/list", R"({"resourceTemplates":[]})"},
      {"prompts/list", R"({"prompts":[]})"},
      {"completion/complete", R"({"completion":{"values":[]}})"},
      {"prompts/get", "error -32601 prompts/get"},
      {"logging/setLevel", "error -32601 logging/setLevel"},
      {"resources/subscribe", "error -32601 resources/subscribe"},
      {"resources/unsubscribe", "error -32601 resources/unsubscribe"},
  };
  for (const auto& c : cases) {
    // Each method gets the same params, and these answers do not depend on them.
    const auto outcome = dispatch_mcp_request(server(), c.method, params_of(R"({"name":"x","cursor":"c"})"));
    std::string got;
    // Errors are flattened into one line of text so that results and errors fit in the same table
    // of cases.
    if (const auto* e = std::get_if<rpc::RpcError>(&outcome)) {
      got = "error " + std::to_string(e->code) + " " + e->message;
    } else {
      got = json::dump(std::get<Json>(outcome), false);
    }
    EXPECT_EQ(got, c.answer) << c.method;
  }
}

// The client asks for 1999-01-01 and is still answered with 2025-03-26: the requested version is
// neither echoed nor refused.
TEST(McpDispatch, InitializeAnswersTheServerIdentityWhateverTheVersionAsked) {
  const auto outcome = dispatch_mcp_request(server(), "initialize", params_of(R"({"protocolVersion":"1999-01-01"})"));
  const Json& r = std::get<Json>(outcome);
  EXPECT_EQ(json::dump(r["capabilities"], false), R"({"resources":{},"tools":{}})");
  EXPECT_EQ(r["protocolVersion"], "2025-03-26");
  EXPECT_EQ(json::dump(r["serverInfo"], false), R"({"name":"zymc-mcp","version":"2.0.1"})");
  // Pins the length in bytes, so an edit to the instructions text that changes its size has to
  // update this number too.
  EXPECT_EQ(r["instructions"].get<std::string>().size(), 334u);
  std::vector<std::string> keys;
  for (auto it = r.begin(); it != r.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"protocolVersion", "capabilities", "serverInfo", "instructions"}));
}

TEST(McpDispatch, ToolsListHasTheFourteenToolsInRegistrationOrder) {
  const Json r = std::get<Json>(dispatch_mcp_request(server(), "tools/list", Json()));
  std::vector<std::string> names;
  for (const auto& t : r["tools"]) {
    names.push_back(t["name"].get<std::string>());
    std::vector<std::string> keys;
    for (auto it = t.begin(); it != t.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"name", "description", "inputSchema"}));
  }
  EXPECT_EQ(names, (std::vector<std::string>{
                       "zymc_locate_object", "zymc_find_references", "zymc_rename_object", "zymc_describe_object",
                       "zymc_outline_file", "zymc_search_objects", "zymc_validate_references", "zymc_get_tree",
                       "zymc_query_sql", "zymc_dump_index", "zymc_traverse_graph", "zymc_find_path",
                       "zymc_describe_metamodel", "zymc_get_guide"}));
  // Asking again must give an equal list, so answering does not alter the table.
  EXPECT_EQ(r, std::get<Json>(dispatch_mcp_request(server(), "tools/list", Json())));
  // Index 2 is zymc_rename_object. The offset counts the bytes before the match, so the three-byte
  // dash inside the searched text does not affect it.
  EXPECT_EQ(r["tools"][2]["description"].get<std::string>().find("as a diff \u2014 NO files"), 51u);
}

TEST(McpDispatch, ToolNamesMatchExactlyBeforeArgumentsAreLooked) {
  // The arguments here would fail decoding, with a number for path and a negative limit. Bad
  // arguments carry code -32602 as well, so it is the message that shows the name was looked up
  // first. Case and a trailing space both matter in a name.
  for (const std::string name : {"ZYMC_GET_GUIDE", "zymc_get_guide ", "nope", ""}) {
    const auto outcome = dispatch_mcp_request(
        server(), "tools/call", Json{{"name", name}, {"arguments", Json{{"path", 5}, {"limit", -1}}}});
    const auto* e = std::get_if<rpc::RpcError>(&outcome);
    // Stops the test before the pointer is dereferenced when the call unexpectedly succeeded.
    ASSERT_NE(e, nullptr) << name;
    EXPECT_EQ(e->code, -32602);
    EXPECT_EQ(e->message, "tool not found");
  }
}

TEST(McpDispatch, UndecodableArgumentsAreInvalidParams) {
  struct Case {
    std::string call;
    std::string message;
  };
  // Absent and null arguments are treated alike, and both report the first required field. In the
  // last case the empty path is accepted as text, so decoding gets as far as the limit.
  const std::vector<Case> cases = {
      {R"({"name":"zymc_query_sql"})", "failed to deserialize parameters: missing field `path`"},
      {R"({"name":"zymc_query_sql","arguments":null})", "failed to deserialize parameters: missing field `path`"},
      {R"({"name":"zymc_get_tree","arguments":{"path":"","limit":-1}})",
       "failed to deserialize parameters: invalid value: integer `-1`, expected u32"},
  };
  for (const auto& c : cases) {
    const auto outcome = dispatch_mcp_request(server(), "tools/call", params_of(c.call));
    const auto* e = std::get_if<rpc::RpcError>(&outcome);
    ASSERT_NE(e, nullptr) << c.call;
    EXPECT_EQ(e->code, -32602);
    EXPECT_EQ(e->message, c.message);
  }
}

// A path given as an array is a decoding error for tools that take a path, yet here it changes
// nothing, because the guide tool does not decode its arguments.
TEST(McpDispatch, GuideToolIgnoresItsArguments) {
  for (const std::string call : {R"({"name":"zymc_get_guide"})", R"({"name":"zymc_get_guide","arguments":{}})",
                                 R"({"name":"zymc_get_guide","arguments":{"path":[1],"x":{"y":null}}})"}) {
    const Json r = std::get<Json>(dispatch_mcp_request(server(), "tools/call", params_of(call)));
    EXPECT_EQ(r["isError"], false);
    EXPECT_TRUE(r["content"][0]["text"].get<std::string>().starts_with("# ZYMC: Guide for AI Agents [[zymc_guide]]"));
  }
}

}  // namespace
}  // namespace zymc::mcp
