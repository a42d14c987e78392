// Requests this side sends, matched to the peer's answers by id, and the serve loop.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <thread>

#include "rpc/connection.hpp"
#include "rpc/serve.hpp"
#include "support/test_support.hpp"

namespace zymc::rpc {
namespace {

using testing::Pipe;

// std::get throws when read_message has turned the text down and holds an error answer instead, so
// a malformed line written into a test fails that test at once.
Message incoming(const std::string& text) { return std::get<Message>(read_message(text)); }

TEST(Connection, AnswersFindTheirRequestsByIdInAnyOrder) {
  std::vector<Json> sent;
  // Reports the end of input on the first read. Answers are handed to resolve() by the test
  // itself, so this reader only fills the constructor's place.
  MessageReader reader([](char*, std::size_t) -> std::ptrdiff_t { return 0; }, Framing::Header);
  MessageWriter writer(
      [&](std::string_view bytes) {
        // The body starts four bytes past the first blank line. This relies on a whole frame
        // arriving in one call, so that each call adds exactly one parsed body to sent.
        const std::size_t body = bytes.find("\r\n\r\n") + 4;
        sent.push_back(*json::parse(bytes.substr(body)).value);
        return true;
      },
      Framing::Header);
  Connection c(reader, writer);

  std::vector<std::string> answers;
  const auto record = [&](std::string name) {
    // name is captured by copy because the handler is kept by the connection after record() has
    // returned, while answers lives as long as the test.
    return [&answers, name](const Json& answer) { answers.push_back(name + " " + json::dump(answer, false)); };
  };
  EXPECT_TRUE(c.request("workspace/configuration", Json::object(), record("first")));
  EXPECT_TRUE(c.request("window/showMessageRequest", Json{{"message", "?"}}, record("second")));
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0]["method"], "workspace/configuration");
  EXPECT_NE(sent[0]["id"], sent[1]["id"]);
  // The ids are read back from what was sent, so the test does not depend on how they are chosen.
  // Dumped as JSON, they can be spliced into an answer whether they are numbers or strings.
  const std::string id1 = json::dump(sent[0]["id"], false);
  const std::string id2 = json::dump(sent[1]["id"], false);

  // The second request is answered first, and with an error. Its handler still runs, and it is
  // given the whole message, not just the result or error member, as the expected strings below
  // show.
  EXPECT_TRUE(c.resolve(incoming(R"({"jsonrpc":"2.0","id":)" + id2 + R"(,"error":{"code":-32800,"message":"no"}})")));
  EXPECT_TRUE(c.resolve(incoming(R"({"jsonrpc":"2.0","id":)" + id1 + R"(,"result":[1]})")));
  // An answer no request waits for (again, or never sent) is dropped.
  EXPECT_FALSE(c.resolve(incoming(R"({"jsonrpc":"2.0","id":)" + id1 + R"(,"result":null})")));
  EXPECT_FALSE(c.resolve(incoming(R"({"jsonrpc":"2.0","id":"x","result":null})")));
  EXPECT_EQ(answers, (std::vector<std::string>{
                         "second {\"jsonrpc\":\"2.0\",\"id\":" + id2 + ",\"error\":{\"code\":-32800,\"message\":\"no\"}}",
                         "first {\"jsonrpc\":\"2.0\",\"id\":" + id1 + ",\"result\":[1]}"}));

  // Closing forgets what still waits, and no later request is sent.
  EXPECT_TRUE(c.request("a", Json::object(), record("a")));
  const std::string id3 = json::dump(sent.back()["id"], false);
  c.close();
  EXPECT_FALSE(c.resolve(incoming(R"({"jsonrpc":"2.0","id":)" + id3 + R"(,"result":null})")));
  EXPECT_FALSE(c.request("b", Json::object(), record("b")));
  // The three are the first two requests and "a"; request "b" returned false without reaching the
  // writer.
  EXPECT_EQ(sent.size(), 3u);
  // Neither "a" nor "b" has added an answer: close() drops the handler of "a" without calling it.
  EXPECT_EQ(answers.size(), 2u);
}

TEST(Serve, AnswersOnThePoolAndAnUnansweredRequestDoesNotHoldUpTheEnd) {
  // in carries bytes from the client to the server and out carries them back; each side uses one
  // end of both.
  Pipe in;
  Pipe out;
  MessageReader reader(fd_input(in.fds[0]), Framing::Header);
  MessageWriter writer(fd_output(out.fds[1]), Framing::Header);
  Connection connection(reader, writer);
  ThreadPool pool(2);

  Service service;
  // The handshake takes the first message off the connection itself, before the serve loop sees
  // it. It sends nothing back, so id 0 has no answer among those counted below.
  service.handshake = [](Connection& c) -> std::optional<std::string> {
    auto first = c.receive();
    if (!first || incoming(std::get<std::string>(*first)).method != "initialize") return "no initialize";
    return std::nullopt;
  };
  // Atomic because the handler that would set it could run on a thread other than the one that
  // checks it.
  std::atomic<bool> answered{false};
  service.answer = [&](const Message& request) -> Response {
    if (request.method == "ask") {
      // Asks the peer, who never answers: the end of input forgets the question.
      connection.request("peer/question", Json::object(), [&](const Json&) { answered = true; });
      return Json{{"asked", true}};
    }
    // The exception does not end the serve loop: it becomes the error answer to id 3, with the
    // text of what() after "internal error: ".
    if (request.method == "fail") throw std::runtime_error("boom");
    // Loops of the pool run inside its jobs without waiting for a free worker.
    std::atomic<int> sum{0};
    // The pairs cover 0 to 999 once each, since i * 10 + j runs from 0 to 99 * 10 + 9. Their sum
    // is 999 * 1000 / 2 = 499500.
    pool.parallel_for(100, [&](std::size_t i) {
      pool.parallel_for(10, [&](std::size_t j) { sum += static_cast<int>(i * 10 + j); });
    });
    return Json{{"sum", sum.load()}};
  };
  std::optional<std::string> failure;
  // failure is written on the server thread and read only after join(), which orders the two.
  std::thread server([&] { failure = serve(connection, service, pool); });

  MessageWriter client(fd_output(in.fds[1]), Framing::Header);
  MessageReader from_server(fd_input(out.fds[0]), Framing::Header);
  client.write(R"({"jsonrpc":"2.0","id":0,"method":"initialize"})");
  client.write(R"({"jsonrpc":"2.0","id":1,"method":"ask"})");
  // The question is sent before the "ask" job returns its own answer, and nothing else has been
  // asked yet, so it is the first message out. Reading it here keeps it from being counted among
  // the answers.
  const Json question = *json::parse(std::get<std::string>(*from_server.next())).value;
  EXPECT_EQ(question["method"], "peer/question");
  client.write(R"({"jsonrpc":"2.0","id":2,"method":"sum"})");
  client.write(R"({"jsonrpc":"2.0","id":3,"method":"fail"})");
  client.write("not json");
  std::vector<Json> answers;
  // Four messages are due: the answers to ids 1, 2 and 3, and the parse error with a null id for
  // the text that is not JSON.
  for (int i = 0; i < 4; ++i) answers.push_back(*json::parse(std::get<std::string>(*from_server.next())).value);
  // The end of input lets serve() return although the peer's question is still open; without it
  // the join below would wait for more messages.
  in.close_write();
  server.join();

  EXPECT_FALSE(failure.has_value());
  // The answers come as they are done; the parse error may overtake them.
  std::map<std::string, Json> by_id;
  // The key is the id as JSON text, so the number 2 is found under "2" and the parse error under
  // "null".
  for (const Json& m : answers) by_id[json::dump(m["id"], false)] = m;
  EXPECT_EQ(by_id["2"]["result"]["sum"], 499500);
  EXPECT_EQ(by_id["3"]["error"]["message"], "internal error: boom");
  EXPECT_EQ(by_id["null"]["error"]["code"], kParseError);
  EXPECT_EQ(by_id["1"]["result"]["asked"], true);
  EXPECT_FALSE(answered);
}

// With batches on, an array is served element by element and answered by one array in
// the batch's order once every answer is in (notifications answer nothing); without them
// it is one invalid request.
TEST(Serve, BatchesAreAnsweredByOneArray) {
  // The elements are a slow request, a notification, a bare 1 that is no message, and a fast
  // request.
  const std::string batch =
      R"([{"jsonrpc":"2.0","id":1,"method":"slow"},{"jsonrpc":"2.0","method":"note"},1,)"
      R"({"jsonrpc":"2.0","id":2,"method":"fast"}])";
  const std::string invalid = R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Invalid Request"}})";
  struct Case {
    bool batches;
    std::vector<std::string> answers;  // in any order
    std::vector<std::string> notified;
  };
  // With batches on, the mixed batch gives an array of three, as "note" adds nothing; the batch
  // holding only "only" gives no line at all, and the empty array gives a single invalid request
  // outside any array. With batches off, each of the three lines gives one invalid request and no
  // notification is delivered.
  const std::vector<Case> cases = {
      {true,
       {invalid, "[{\"jsonrpc\":\"2.0\",\"id\":1,\"result\":\"slow\"}," + invalid +
                     ",{\"jsonrpc\":\"2.0\",\"id\":2,\"result\":\"fast\"}]"},
       {"note", "only"}},
      {false, {invalid, invalid, invalid}, {}},
  };
  for (const Case& c : cases) {
    Pipe in;
    Pipe out;
    MessageReader reader(fd_input(in.fds[0]), Framing::Line);
    MessageWriter writer(fd_output(out.fds[1]), Framing::Line);
    Connection connection(reader, writer);
    ThreadPool pool(2);
    Service service;
    service.batches = c.batches;
    service.answer = [](const Message& request) -> Response {
      // The delay lets "fast" finish first on the other worker, so an array built in order of
      // completion would differ from the expected one.
      if (request.method == "slow") std::this_thread::sleep_for(std::chrono::milliseconds(20));
      return Json(request.method);
    };
    std::vector<std::string> notified;
    service.notified = [&](const Message& n, const std::function<void()>&) {
      notified.push_back(n.method);
      return Flow::Go;
    };
    std::thread server([&] { serve(connection, service, pool); });
    MessageWriter client(fd_output(in.fds[1]), Framing::Line);
    client.write(batch);
    client.write(R"([{"jsonrpc":"2.0","method":"only"}])");
    client.write("[]");
    in.close_write();
    server.join();
    // Closing the write end gives the reader below an end of input after the last answer. The few
    // short lines fit in the pipe, so they can wait there until the server has finished.
    out.close_write();
    MessageReader from_server(fd_input(out.fds[0]), Framing::Line);
    std::vector<std::string> answers;
    while (auto m = from_server.next()) answers.push_back(std::get<std::string>(*m));
    std::vector<std::string> expected = c.answers;
    // The batch's array may be written after the answer to the later empty array, so both lists
    // are sorted before they are compared.
    std::sort(answers.begin(), answers.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(answers, expected) << c.batches;
    EXPECT_EQ(notified, c.notified) << c.batches;
  }
}

}  // namespace
}  // namespace zymc::rpc
