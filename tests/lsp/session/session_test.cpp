#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <fstream>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "lsp/fixture.hpp"
#include "lsp/session/methods.hpp"
#include "lsp/session/session.hpp"
#include "rpc/header_framing.hpp"
#include "rpc/cancellation.hpp"
#include "rpc/line_io.hpp"
#include "support/temp_dir.hpp"

namespace zymc::lsp {
namespace {

std::string frame(const std::string& body) { return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body; }

std::string request(int id, const std::string& method, const std::string& params = "{}") {
  return frame(R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":")" + method + R"(","params":)" + params +
               "}");
}

std::string notification(const std::string& method, const std::string& params = "{}") {
  return frame(R"({"jsonrpc":"2.0","method":")" + method + R"(","params":)" + params + "}");
}

// A session over two pipes: the test writes the editor's side and collects what the
// server sends, in order, as compact JSON texts.
class Session {
 public:
  explicit Session(const MethodTable& methods, std::size_t workers = 4) : pool_(workers) {
    EXPECT_EQ(::pipe(in_), 0);
    EXPECT_EQ(::pipe(out_), 0);
    connection_ = std::make_unique<Connection>(in_[0], out_[1]);
    auto database = db::open_index_db();
    EXPECT_TRUE(database.ok());
    server_ = std::make_shared<LspServer>(connection_->client(), std::move(database).value());
    serving_ = std::thread([this, &methods] {
      status_ = connection_->serve(*server_, methods, pool_);
      ::close(out_[1]);
    });
    collecting_ = std::thread([this] {
      rpc::HeaderFrameReader reader(out_[0]);
      while (auto f = reader.next()) {
        std::lock_guard lock(mutex_);
        sent_.push_back(std::get<std::string>(*f));
      }
    });
  }
  ~Session() { finish(); }

  void send(const std::string& bytes) { EXPECT_TRUE(rpc::write_all(in_[1], bytes)); }

  // Ends the input, waits for the session to end, and returns everything it sent.
  std::vector<std::string> finish() {
    if (in_[1] >= 0) {
      ::close(in_[1]);
      in_[1] = -1;
    }
    if (serving_.joinable()) serving_.join();
    if (collecting_.joinable()) collecting_.join();
    pool_.finish();
    std::lock_guard lock(mutex_);
    return sent_;
  }

  LspServer& server() { return *server_; }

  // Waits until the server has sent a message that `match` accepts.
  void wait_for(const std::function<bool(const std::string&)>& match) {
    for (;;) {
      {
        std::lock_guard lock(mutex_);
        for (const std::string& s : sent_) {
          if (match(s)) return;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

  // The status the session ended with (after finish()).
  int status() const { return status_; }

 private:
  int status_ = -1;
  int in_[2] = {-1, -1};
  int out_[2] = {-1, -1};
  rpc::ThreadPool pool_;
  std::unique_ptr<Connection> connection_;
  std::shared_ptr<LspServer> server_;
  std::thread serving_;
  std::thread collecting_;
  std::mutex mutex_;
  std::vector<std::string> sent_;
};

TEST(LspSession, LifeCycleAndBadInput) {
  const MethodTable methods = server_methods();
  Session session(methods);
  session.send(request(1, "textDocument/codeAction"));
  session.send(notification("textDocument/didOpen", R"({"textDocument":{"uri":"file:///x.zym.md","text":"- a: [[#b]]"}})"));
  session.send(request(2, "initialize", R"({"workspaceFolders":null})"));
  session.send(request(3, "no/such/method"));
  session.send(notification("no/such/notification"));
  session.send(frame("{not json"));
  session.send("Content-Type: text/plain\r\n\r\n{\"lost\":true}");
  session.send(frame(R"({"jsonrpc":"2.0","id":4})"));
  session.send(request(5, "initialize"));
  session.send(request(6, "shutdown"));
  session.send(request(7, "textDocument/codeAction"));
  session.send(notification("exit"));
  session.send(request(8, "shutdown"));  // after exit: never read
  const auto sent = session.finish();
  EXPECT_EQ(sent, (std::vector<std::string>{
                      R"({"jsonrpc":"2.0","id":1,"error":{"code":-32002,"message":"Server not initialized"}})",
                      R"({"jsonrpc":"2.0","id":2,"result":{"capabilities":{"textDocumentSync":{"openClose":true,)"
                      R"("change":1,"save":{"includeText":true}},"codeActionProvider":true,)"
                      R"("executeCommandProvider":{"commands":["zymc.dumpIndex"]}}}})",
                      R"({"jsonrpc":"2.0","id":3,"error":{"code":-32601,"message":"Method not found"}})",
                      R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Parse error"}})",
                      R"({"jsonrpc":"2.0","id":4,"error":{"code":-32600,"message":"Invalid Request"}})",
                      R"({"jsonrpc":"2.0","id":5,"error":{"code":-32600,"message":"Invalid request"}})",
                      R"({"jsonrpc":"2.0","id":6,"result":null})",
                      R"({"jsonrpc":"2.0","id":7,"error":{"code":-32600,"message":"Invalid request"}})",
                  }));
}

// Messages the server sends while initialize runs reach the editor before its answer; the
// watch registration goes out as a request and, unanswered, holds nothing up.
TEST(LspSession, InitializeMessagesAndTheWatchRegistration) {
  const testing::TempDir temp;
  const std::filesystem::path& dir = temp.path();
  temp.write("ws/readme.zym.md", "# W [[w: __Workspace]]\n");
  const MethodTable methods = server_methods();
  Session session(methods);
  session.send(request(1, "initialize",
                       R"({"workspaceFolders":[{"uri":")" + path_to_file_uri(dir).value() + R"(","name":"d"}]})"));
  session.send(notification("initialized"));
  const auto sent = session.finish();
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_EQ(sent[0], R"({"jsonrpc":"2.0","method":"window/logMessage","params":{"type":3,"message":"Found ZYMC workspace 'w' at )" +
                         (dir / "ws").string() + "\"}}");
  EXPECT_TRUE(sent[1].starts_with(R"({"jsonrpc":"2.0","id":1,"result":{"capabilities":)"));
  EXPECT_EQ(sent[2],
            R"({"jsonrpc":"2.0","id":1,"method":"client/registerCapability","params":{"registrations":[{"id":"zymc-watch-files",)"
            R"("method":"workspace/didChangeWatchedFiles","registerOptions":{"watchers":[{"globPattern":"**/*.zym.md"}]}}]}})");
  EXPECT_EQ(sent[3],
            R"j({"jsonrpc":"2.0","method":"window/logMessage","params":{"type":3,"message":"ZYMC LSP initialized with 1 workspace(s)"}})j");
}

TEST(LspSession, ARefusedRegistrationIsLogged) {
  const MethodTable methods = server_methods();
  Session session(methods);
  session.send(request(1, "initialize"));
  session.send(notification("initialized"));
  ::testing::internal::CaptureStderr();
  session.send(frame(R"({"jsonrpc":"2.0","id":1,"error":{"code":-32601,"message":"no dynamic registration"}})"));
  session.send(frame(R"({"jsonrpc":"2.0","id":99,"result":null})"));  // answers nothing we asked
  session.finish();
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find(R"([LSP] Failed to register file watcher: {"code":-32601,"message":"no dynamic registration"})"),
            std::string::npos)
      << err;
}

// A test request's answer: the cached text of the document named by "uri", or null.
RequestOutcome cached_text(LspServer& server, const Json& params) {
  auto cached = server.documents.find(params["uri"].get<std::string>());
  return cached ? Json(cached->document->text) : Json(nullptr);
}

// A request sees the documents as of its place in the stream: every notification before
// it, none after it. Requests still running when the input ends are answered.
TEST(LspSession, RequestsSeeTheDocumentsAsOfTheirPlace) {
  MethodTable methods = server_methods();
  methods.requests["test/text"] = cached_text;
  Session session(methods);
  session.send(request(1, "initialize"));
  const std::string u = "file:///nowhere/a.zym.md";
  session.send(notification("textDocument/didOpen", R"({"textDocument":{"uri":")" + u + R"(","text":"v"}})"));
  for (int i = 0; i < 20; ++i) {
    session.send(notification("textDocument/didChange", R"({"textDocument":{"uri":")" + u +
                                                            R"("},"contentChanges":[{"text":"v)" + std::to_string(i) + R"("}]})"));
    session.send(request(100 + i, "test/text", R"({"uri":")" + u + R"("})"));
  }
  std::vector<std::string> answers;
  for (const std::string& s : session.finish()) {
    const Json m = Json::parse(s);
    if (m.contains("id") && m["id"].is_number() && m["id"].get<int>() >= 100) {
      answers.push_back(std::to_string(m["id"].get<int>() - 100) + "=" + m["result"].get<std::string>());
    }
  }
  std::sort(answers.begin(), answers.end());
  std::vector<std::string> expected;
  for (int i = 0; i < 20; ++i) expected.push_back(std::to_string(i) + "=v" + std::to_string(i));
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(answers, expected);
}

TEST(LspSession, AtMostFourRequestsRunAtOnce) {
  std::mutex mutex;
  std::condition_variable changed;
  int running = 0;
  int most = 0;
  bool release = false;
  MethodTable methods = server_methods();
  methods.requests["test/block"] = [&](LspServer&, const Json&) -> RequestOutcome {
    std::unique_lock lock(mutex);
    most = std::max(most, ++running);
    changed.notify_all();
    changed.wait(lock, [&] { return release; });
    --running;
    return Json(true);
  };
  Session session(methods, 8);
  session.send(request(1, "initialize"));
  for (int i = 0; i < 8; ++i) session.send(request(10 + i, "test/block"));
  {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return running == 4; });
    release = true;
  }
  changed.notify_all();
  const auto sent = session.finish();
  EXPECT_EQ(sent.size(), 9u);
  EXPECT_EQ(most, 4);
}

// A request that blocks until it is cancelled, its start counted.
struct Blocking {
  std::atomic<int> started{0};

  RequestHandler handler() {
    return [this](LspServer&, const Json&) -> RequestOutcome {
      ++started;
      std::atomic<bool> woken{false};
      const auto armed = rpc::arm_current_request([&woken] { woken = true; });
      while (!woken) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      return Json("finished");
    };
  }
};

// Commands run in a lane of their own and hold up nothing: while one runs (until it is
// cancelled) and two wait, an edit is applied and a request that follows it sees it.
// Cancelled, a waiting command is answered at once and a running one once its work stops;
// each is answered RequestCancelled, once.
TEST(LspSession, CommandsHoldUpNothingAndCancelledRequestsAnswerOnce) {
  Blocking blocking;
  MethodTable methods = server_methods();
  methods.requests["workspace/executeCommand"] = blocking.handler();
  methods.requests["test/text"] = cached_text;
  Session session(methods);
  session.send(request(1, "initialize"));
  const std::string u = "file:///nowhere/a.zym.md";
  session.send(notification("textDocument/didOpen", R"({"textDocument":{"uri":")" + u + R"(","text":"v0"}})"));
  for (int id = 10; id < 13; ++id) session.send(request(id, "workspace/executeCommand"));
  session.send(notification("textDocument/didChange",
                            R"({"textDocument":{"uri":")" + u + R"("},"contentChanges":[{"text":"v1"}]})"));
  session.send(request(20, "test/text", R"({"uri":")" + u + R"("})"));
  const auto answered = [](int id) {
    return [id](const std::string& s) { return s.find("\"id\":" + std::to_string(id) + ",") != std::string::npos; };
  };
  session.wait_for(answered(20));
  EXPECT_LE(blocking.started, 1);  // one command at a time
  session.send(notification("$/cancelRequest", R"({"id":11})"));
  session.wait_for(answered(11));  // waiting: answered at once
  session.send(notification("$/cancelRequest", R"({"id":10})"));
  session.wait_for(answered(10));  // running: answered once it stops
  session.send(notification("$/cancelRequest", R"({"id":12})"));
  session.send(notification("$/cancelRequest", R"({"id":12})"));
  session.wait_for(answered(12));
  session.send(notification("$/cancelRequest", R"({"id":20})"));  // answered already: nothing
  const auto sent = session.finish();
  std::vector<std::string> answers;
  for (const std::string& s : sent) {
    if (s.find("\"id\":1,") == std::string::npos && s.find("\"method\"") == std::string::npos) answers.push_back(s);
  }
  std::sort(answers.begin(), answers.end());
  EXPECT_EQ(answers, (std::vector<std::string>{
                         R"({"jsonrpc":"2.0","id":10,"error":{"code":-32800,"message":"Request cancelled"}})",
                         R"({"jsonrpc":"2.0","id":11,"error":{"code":-32800,"message":"Request cancelled"}})",
                         R"({"jsonrpc":"2.0","id":12,"error":{"code":-32800,"message":"Request cancelled"}})",
                         R"({"jsonrpc":"2.0","id":20,"result":"v1"})",
                     }));
  EXPECT_LE(blocking.started, 2);  // the one cancelled while it waited never ran
}

// Exit cancels every request still pending (so that a running one stops instead of being
// waited for) and ends the session with status 1 unless shutdown came first; the end of
// input ends it with status 0.
TEST(LspSession, ExitCancelsPendingWorkAndGivesTheLifeCycleStatus) {
  struct Case {
    std::string name;
    std::vector<std::string> messages;
    int status;
  };
  const std::vector<Case> cases = {
      {"exit with a command running", {request(10, "workspace/executeCommand"), notification("exit")}, 1},
      {"shutdown, then exit", {request(10, "workspace/executeCommand"), request(2, "shutdown"), notification("exit")},
       0},
      {"the end of input", {}, 0},
  };
  for (const Case& c : cases) {
    Blocking blocking;
    MethodTable methods = server_methods();
    methods.requests["workspace/executeCommand"] = blocking.handler();
    Session session(methods);
    session.send(request(1, "initialize"));
    for (const std::string& m : c.messages) session.send(m);
    const auto sent = session.finish();
    EXPECT_EQ(session.status(), c.status) << c.name;
    for (const std::string& s : sent) {
      if (s.find("\"id\":10,") != std::string::npos) {
        EXPECT_NE(s.find("-32800"), std::string::npos) << c.name;
      }
    }
  }
}

}  // namespace
}  // namespace zymc::lsp
