/*
 * Passes single texts to read_message(), which gives either a Message or a finished error answer
 * as Json, and checks which of the two comes back. The last test prints answers built by
 * result_response() and error_response() and compares their exact text, key order included.
 */
#include <gtest/gtest.h>

#include "rpc/message.hpp"

namespace zymc::rpc {
namespace {

TEST(RpcMessage, SortsLinesIntoMessagesOrErrorAnswers) {
  struct Case {
    std::string line;
    int error_code;  // 0: a message
    std::string answer_id;  // the id of the error answer, as JSON
    MessageKind kind;
  };
  // Text that does not parse, such as the object missing its closing brace, is a parse error with
  // a null id. Valid JSON that is no proper message is an invalid request, and its answer repeats
  // the id if that is a string or an integer: 7 comes back as 7, while {"a":1} and 1.5 become
  // null. kind is not checked in the error cases.
  const std::vector<Case> cases = {
      {R"({"jsonrpc":"2.0","id":1,"method":"ping"})", 0, "", MessageKind::Request},
      {R"({"jsonrpc":"2.0","id":"a","method":"x","params":{}})", 0, "", MessageKind::Request},
      {R"({"jsonrpc":"2.0","method":"notifications/initialized"})", 0, "", MessageKind::Notification},
      {R"({"jsonrpc":"2.0","id":3,"result":{}})", 0, "", MessageKind::Response},
      {"not json", kParseError, "null", {}},
      {R"({"jsonrpc":"2.0","id":1,"method":"ping")", kParseError, "null", {}},
      {"[1,2]", kInvalidRequest, "null", {}},
      {"42", kInvalidRequest, "null", {}},
      {R"({"id":7,"method":"ping"})", kInvalidRequest, "7", {}},
      {R"({"jsonrpc":"1.0","id":7,"method":"ping"})", kInvalidRequest, "7", {}},
      {R"({"jsonrpc":"2.0","id":7,"method":5})", kInvalidRequest, "7", {}},
      {R"({"jsonrpc":"2.0","id":7,"method":"x","params":3})", kInvalidRequest, "7", {}},
      {R"({"jsonrpc":"2.0","id":{"a":1},"method":"x"})", kInvalidRequest, "null", {}},
      {R"({"jsonrpc":"2.0","id":1.5,"method":"x"})", kInvalidRequest, "null", {}},
      {R"({"jsonrpc":"2.0","id":7})", kInvalidRequest, "7", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const Incoming in = read_message(c.line);
    if (c.error_code == 0) {
      ASSERT_TRUE(std::holds_alternative<Message>(in));
      EXPECT_EQ(std::get<Message>(in).kind, c.kind);
    } else {
      ASSERT_TRUE(std::holds_alternative<Json>(in));
      const Json& answer = std::get<Json>(in);
      EXPECT_EQ(answer["error"]["code"], c.error_code);
      // Comparing dumped text lets one string field in the table stand for a number or null.
      EXPECT_EQ(json::dump(answer["id"], false), c.answer_id);
      EXPECT_EQ(answer["jsonrpc"], "2.0");
    }
  }
}

TEST(RpcMessage, RequestKeepsIdMethodAndParams) {
  const Incoming in = read_message(R"({"jsonrpc":"2.0","id":"r-1","method":"tools/call","params":{"name":"n"}})");
  const auto& m = std::get<Message>(in);
  EXPECT_EQ(m.id, "r-1");
  EXPECT_EQ(m.method, "tools/call");
  EXPECT_EQ(m.params["name"], "n");
}

TEST(RpcMessage, AnswersAreCompactWithKeysInOrder) {
  // Exact strings are compared because comparing Json values need not notice a change in spacing
  // or key order.
  EXPECT_EQ(json::dump(result_response(5, Json::object()), false), R"({"jsonrpc":"2.0","id":5,"result":{}})");
  EXPECT_EQ(json::dump(error_response("x", {kMethodNotFound, "prompts/get"}), false),
            R"({"jsonrpc":"2.0","id":"x","error":{"code":-32601,"message":"prompts/get"}})");
}

}  // namespace
}  // namespace zymc::rpc
