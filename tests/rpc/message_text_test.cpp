// The text of a message framed in its own buffer, and answers written as their results
// write themselves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rpc/serve.hpp"
#include "rpc/transport.hpp"

namespace zymc::rpc {
namespace {

TEST(MessageText, TheFrameGoesOutInOneWriteFromTheMessagesOwnBuffer) {
  for (const Framing framing : {Framing::Header, Framing::Line}) {
    std::vector<std::string> writes;
    const char* body_at = nullptr;
    const char* written_body_at = nullptr;
    MessageWriter writer(
        [&](std::string_view bytes) {
          writes.emplace_back(bytes);
          written_body_at = framing == Framing::Header ? bytes.data() + bytes.find("\r\n\r\n") + 4 : bytes.data();
          return true;
        },
        framing);
    MessageText message;
    message.text() += "{\"a\":\"\xC3\xA9\"}";
    body_at = message.text().data() + MessageText::kRoom;
    EXPECT_EQ(message.body(), "{\"a\":\"\xC3\xA9\"}");
    EXPECT_TRUE(writer.write(std::move(message)));
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0], framing == Framing::Header ? "Content-Length: 10\r\n\r\n{\"a\":\"\xC3\xA9\"}"
                                                    : "{\"a\":\"\xC3\xA9\"}\n");
    // The body was not copied to be framed.
    EXPECT_EQ(written_body_at, body_at);
  }
}

TEST(MessageText, AnswersArePrintedAsTheirMessageValues) {
  const ResultText written{[](json::TextOut& out) {
    out += R"({"items":[1,)";
    json::write_string(out, "\xC3\xA9");
    out += "]}";
  }};
  struct Case {
    Json id;
    Response answer;
    Json message;  // what the answer's text must print as
  };
  const std::vector<Case> cases = {
      {7, Json::array({1, "x"}), result_response(7, Json::array({1, "x"}))},
      {"a", written, result_response("a", Json{{"items", Json::array({1, "\xC3\xA9"})}})},
      {nullptr, RpcError{kInvalidParams, "Invalid params: \"x\""},
       error_response(nullptr, {kInvalidParams, "Invalid params: \"x\""})},
  };
  for (const Case& c : cases) {
    MessageText text = response_text(c.id, c.answer);
    EXPECT_EQ(text.body(), json::dump(c.message, false));
  }
}

}  // namespace
}  // namespace zymc::rpc
