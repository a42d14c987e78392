// The service loop over pipes: a slow call does not hold back a later ping, and every
// request received before the end of input is answered.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <new>
#include <thread>

#include "mcp/server.hpp"
#include "rpc/line_io.hpp"
#include "rpc/thread_pool.hpp"
#include "support/test_support.hpp"

namespace zymc::mcp {
namespace {

using testing::Pipe;

// Writes the line and its newline in a single call and expects all of it to be taken, which holds
// for lines this short in a pipe that is being read.
void send(int fd, const std::string& line) {
  const std::string data = line + "\n";
  ASSERT_EQ(::write(fd, data.data(), data.size()), static_cast<ssize_t>(data.size()));
}

// Blocks until a whole line has arrived. End of input or a line that is not JSON gives a null
// value, so the caller's own checks fail on it too.
Json next_answer(rpc::LineReader& reader) {
  auto line = reader.read_line();
  EXPECT_TRUE(line.has_value());
  return line ? json::parse(*line).value.value_or(Json()) : Json();
}

TEST(McpService, ASlowCallDoesNotHoldBackALaterPing) {
  McpServer server = build_tool_table();
  std::promise<void> release;
  // A shared_future can be copied, so the handler owns its copy instead of referring to a local of
  // the test.
  std::shared_future<void> released = release.get_future().share();
  // Added before the service thread starts, since from then on that thread reads the table.
  server.tools.add({Json{{"name", "slow"}, {"description", "waits"}, {"inputSchema", Json::object()}},
                    [released](const Json&) -> ToolOutcome {
                      // Bounded so that a broken pool fails the test instead of hanging it.
                      released.wait_for(std::chrono::seconds(60));
                      return Json{{"done", true}};
                    }});
  Pipe in;
  Pipe out;
  std::optional<std::string> failure;
  // Two workers are what the test needs: one is held by the slow call and the other is free for
  // the ping. With a single worker the ping would wait for the release.
  rpc::ThreadPool pool(2);
  // The service reads one pipe and writes the other, and the test holds the opposite ends. The
  // thread writes failure, so it may be read only after join.
  std::thread service([&] { failure = serve_mcp(server, in.fds[0], out.fds[1], pool); });

  send(in.fds[1], R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{}})");
  send(in.fds[1], R"({"jsonrpc":"2.0","method":"notifications/initialized"})");
  rpc::LineReader reader(out.fds[0]);
  // The notification has no id and gets no answer, so the first line to come back belongs to
  // initialize.
  EXPECT_EQ(next_answer(reader)["result"]["serverInfo"]["name"], "zymc-mcp");

  send(in.fds[1], R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"slow"}})");
  send(in.fds[1], R"({"jsonrpc":"2.0","id":2,"method":"ping"})");
  const Json first = next_answer(reader);
  EXPECT_EQ(first["id"], 2);  // the ping overtakes the call still running
  // The slow call is let go only after the ping's answer was read, so the order of the two answers
  // does not depend on timing.
  release.set_value();
  const Json second = next_answer(reader);
  EXPECT_EQ(second["id"], 1);
  EXPECT_EQ(second["result"]["done"], true);

  // Requests still queued or running at the end of input are answered before the service ends.
  send(in.fds[1], R"({"jsonrpc":"2.0","id":3,"method":"ping"})");
  // End of input is what makes the service loop finish; without it the join below would wait
  // forever.
  in.close_write();
  EXPECT_EQ(next_answer(reader)["id"], 3);
  service.join();
  EXPECT_FALSE(failure.has_value());
  // The test holds this write end itself, so the reader sees the end of the output only once it is
  // closed here. The last read then shows that no stray answer followed.
  out.close_write();
  EXPECT_FALSE(reader.read_line().has_value());
}

TEST(McpService, RunningOutOfMemoryFailsOnlyThatRequest) {
  McpServer server = build_tool_table();
  // The handler throws instead of really using up memory, which exercises the same path without
  // straining the machine.
  server.tools.add({Json{{"name", "greedy"}, {"description", "runs out of memory"}, {"inputSchema", Json::object()}},
                    [](const Json&) -> ToolOutcome { throw std::bad_alloc(); }});
  Pipe in;
  Pipe out;
  rpc::ThreadPool pool(2);
  std::thread service([&] { (void)serve_mcp(server, in.fds[0], out.fds[1], pool); });
  send(in.fds[1], R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{}})");
  send(in.fds[1], R"({"jsonrpc":"2.0","method":"notifications/initialized"})");
  rpc::LineReader reader(out.fds[0]);
  (void)next_answer(reader);
  send(in.fds[1], R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"greedy"}})");
  const Json failed = next_answer(reader);
  EXPECT_EQ(failed["id"], 1);
  // The exception is turned into an answer under the request's own id. The ping that follows shows
  // that the worker and the service both survived it.
  EXPECT_EQ(failed["error"]["code"], -32603);
  EXPECT_EQ(failed["error"]["message"], "internal error: out of memory");
  send(in.fds[1], R"({"jsonrpc":"2.0","id":2,"method":"ping"})");
  EXPECT_EQ(next_answer(reader)["id"], 2);
  // Has to come before join, as the service runs until its input ends.
  in.close_write();
  service.join();
}

}  // namespace
}  // namespace zymc::mcp
