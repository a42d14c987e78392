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
    // The callback notes where in memory the body lies when it is written, past the header's blank
    // line or at the very start for a line.
    MessageWriter writer(
        [&](std::string_view bytes) {
          writes.emplace_back(bytes);
          written_body_at = framing == Framing::Header ? bytes.data() + bytes.find("\r\n\r\n") + 4 : bytes.data();
          return true;
        },
        framing);
    MessageText message;
    message.text() += "{\"a\":\"\xC3\xA9\"}";
    // The first kRoom bytes of the buffer are kept free for a header, so the body starts after
    // them. The address is taken once the text is complete, since appending may move the buffer,
    // and before the message is moved into write().
    body_at = message.text().data() + MessageText::kRoom;
    EXPECT_EQ(message.body(), "{\"a\":\"\xC3\xA9\"}");
    EXPECT_TRUE(writer.write(std::move(message)));
    ASSERT_EQ(writes.size(), 1u);
    // The length is 10 because the accented letter takes two bytes.
    EXPECT_EQ(writes[0], framing == Framing::Header ? "Content-Length: 10\r\n\r\n{\"a\":\"\xC3\xA9\"}"
                                                    : "{\"a\":\"\xC3\xA9\"}\n");
    // The body was not copied to be framed.
    EXPECT_EQ(written_body_at, body_at);
  }
}

TEST(MessageText, AnswersArePrintedAsTheirMessageValues) {
  // Writes its JSON text piece by piece instead of building a value; write_string() adds the
  // quotes.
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
    // The three forms of an answer, a value, a self-writing result and an error, must all print
    // exactly like the message value built for them.
    MessageText text = response_text(c.id, c.answer);
    EXPECT_EQ(text.body(), json::dump(c.message, false));
  }
}

TEST(MessageText, AnAnswerWrittenOverAKeptBufferHoldsNothingOfTheOneBefore) {
  // Each answer after the first may reuse the buffer its predecessor left behind, whatever
  // their sizes.
  const auto written = [](std::size_t items) {
    // items is captured by copy because the function runs only later, inside response_text(), when
    // the call to written() is over.
    return ResultText{[items](json::TextOut& out) {
      out.push_back('[');
      for (std::size_t i = 0; i < items; ++i) {
        if (i > 0) out.push_back(',');
        json::write_string(out, "item");
      }
      out.push_back(']');
    }};
  };
  const auto expected = [](std::size_t items) {
    Json list = Json::array();
    for (std::size_t i = 0; i < items; ++i) list.push_back("item");
    return json::dump(result_response(1, list), false);
  };
  // Small and empty lists follow the largest one, so leftover text from a longer answer would show
  // after their end; the later large ones check that the buffer grows again.
  for (const std::size_t items : {100000u, 3u, 0u, 100000u, 50000u, 1u}) {
    const MessageText text = response_text(1, written(items));
    EXPECT_EQ(text.body(), expected(items)) << items;
  }
}

}  // namespace
}  // namespace zymc::rpc
