#include "lsp/session.hpp"

#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>

#include "lsp/lifecycle.hpp"
#include "rpc/header_framing.hpp"
#include "rpc/message.hpp"
#include "rpc/outgoing.hpp"

namespace zymc::lsp {

namespace {

Json message(std::string_view method, Json params) {
  Json m = Json::object();
  m["jsonrpc"] = "2.0";
  m["method"] = std::string(method);
  m["params"] = std::move(params);
  return m;
}

// The client handle over the connection's writer. Notifications wait for the initialize
// request; nothing is sent once the session is over.
class StreamClient final : public Client {
 public:
  StreamClient(std::shared_ptr<rpc::HeaderFrameWriter> writer, std::shared_ptr<rpc::OutgoingRequests> outgoing)
      : writer_(std::move(writer)), outgoing_(std::move(outgoing)) {}

  void open() { phase_ = Phase::Open; }
  void close() {
    phase_ = Phase::Closed;
    outgoing_->clear();
  }

  void notify(std::string_view method, Json params) override {
    if (phase_ != Phase::Open) return;
    writer_->write(json::dump(message(method, std::move(params)), false));
  }

  void request(std::string_view method, Json params, std::function<void(const ClientAnswer&)> on_answer) override {
    if (phase_ != Phase::Open) return;
    const std::int64_t id = outgoing_->add([on_answer = std::move(on_answer)](const Json& answer) {
      ClientAnswer a;
      if (auto error = answer.find("error"); error != answer.end()) {
        a.error = *error;
      } else {
        a.ok = true;
        if (auto result = answer.find("result"); result != answer.end()) a.result = *result;
      }
      if (on_answer) on_answer(a);
    });
    Json m = Json::object();
    m["jsonrpc"] = "2.0";
    m["id"] = id;
    m["method"] = std::string(method);
    m["params"] = std::move(params);
    writer_->write(json::dump(m, false));
  }

 private:
  enum class Phase { Waiting, Open, Closed };
  std::shared_ptr<rpc::HeaderFrameWriter> writer_;
  std::shared_ptr<rpc::OutgoingRequests> outgoing_;
  std::atomic<Phase> phase_{Phase::Waiting};
};

enum class Stage { WaitingForInitialize, Running, ShutDown };

RequestOutcome run_request(const RequestHandler& handler, LspServer& server, const Json& params,
                           const std::string& method) {
  try {
    return handler(server, params);
  } catch (const std::exception& e) {
    log_line("[zymc] " + method + " failed: " + e.what());
    return rpc::RpcError{rpc::kInternalError, std::string("Internal error: ") + e.what()};
  } catch (...) {
    log_line("[zymc] " + method + " failed");
    return rpc::RpcError{rpc::kInternalError, "Internal error"};
  }
}

}  // namespace

struct Connection::State {
  int in_fd;
  std::shared_ptr<rpc::HeaderFrameWriter> writer;
  std::shared_ptr<rpc::OutgoingRequests> outgoing = std::make_shared<rpc::OutgoingRequests>();
  std::shared_ptr<StreamClient> client;

  std::mutex mutex;
  std::condition_variable changed;
  std::size_t in_progress = 0;

  State(int in, int out) : in_fd(in), writer(std::make_shared<rpc::HeaderFrameWriter>(out)) {
    client = std::make_shared<StreamClient>(writer, outgoing);
  }

  void send(const Json& m) { writer->write(json::dump(m, false)); }

  void answer(const Json& id, RequestOutcome outcome) {
    if (auto* error = std::get_if<rpc::RpcError>(&outcome)) {
      send(rpc::error_response(id, *error));
    } else {
      send(rpc::result_response(id, std::move(std::get<Json>(outcome))));
    }
  }
};

Connection::Connection(int in_fd, int out_fd) : state_(std::make_unique<State>(in_fd, out_fd)) {}

Connection::~Connection() { state_->client->close(); }

std::shared_ptr<Client> Connection::client() const { return state_->client; }

void Connection::serve(LspServer& server, const MethodTable& methods, rpc::ThreadPool& pool) {
  State& s = *state_;
  rpc::HeaderFrameReader reader(s.in_fd);
  Stage stage = Stage::WaitingForInitialize;

  while (auto frame = reader.next()) {
    if (const auto* skipped = std::get_if<rpc::SkippedFrame>(&*frame)) {
      log_line("[LSP] Skipped a frame: " + skipped->reason);
      continue;
    }
    rpc::Incoming incoming = rpc::read_message(std::get<std::string>(*frame));
    if (const auto* error = std::get_if<Json>(&incoming)) {
      s.send(*error);
      continue;
    }
    rpc::Message& m = std::get<rpc::Message>(incoming);

    if (m.kind == rpc::MessageKind::Response) {
      s.outgoing->complete(m.raw);
      continue;
    }

    if (m.kind == rpc::MessageKind::Notification) {
      if (m.method == "exit") break;
      if (stage == Stage::WaitingForInitialize) continue;
      auto handler = methods.notifications.find(m.method);
      if (handler == methods.notifications.end()) continue;
      // Requests read before the notification finish first, so that each request sees
      // the state as of its place in the stream.
      {
        std::unique_lock lock(s.mutex);
        s.changed.wait(lock, [&] { return s.in_progress == 0; });
      }
      try {
        handler->second(server, m.params);
      } catch (const std::exception& e) {
        log_line("[zymc] " + m.method + " failed: " + e.what());
      } catch (...) {
        log_line("[zymc] " + m.method + " failed");
      }
      continue;
    }

    // A request.
    if (stage == Stage::WaitingForInitialize) {
      if (m.method != "initialize") {
        s.answer(m.id, rpc::RpcError{kServerNotInitialized, "Server not initialized"});
        continue;
      }
      s.client->open();
      RequestOutcome outcome = run_request(
          [&methods](LspServer& srv, const Json& params) -> RequestOutcome {
            return initialize(srv, params, methods);
          },
          server, m.params, m.method);
      s.answer(m.id, std::move(outcome));
      stage = Stage::Running;
      continue;
    }
    if (stage == Stage::ShutDown || m.method == "initialize") {
      s.answer(m.id, rpc::RpcError{rpc::kInvalidRequest, "Invalid request"});
      continue;
    }
    if (m.method == "shutdown") {
      stage = Stage::ShutDown;
      s.answer(m.id, Json(nullptr));
      continue;
    }
    auto handler = methods.requests.find(m.method);
    if (handler == methods.requests.end()) {
      s.answer(m.id, rpc::RpcError{rpc::kMethodNotFound, "Method not found"});
      continue;
    }
    {
      std::unique_lock lock(s.mutex);
      s.changed.wait(lock, [&] { return s.in_progress < kMaxRequestsInProgress; });
      ++s.in_progress;
    }
    pool.submit([&s, &server, handler = &handler->second, request = std::move(m)] {
      struct Done {
        State& s;
        ~Done() {
          {
            std::lock_guard lock(s.mutex);
            --s.in_progress;
          }
          s.changed.notify_all();
        }
      } done{s};
      s.answer(request.id, run_request(*handler, server, request.params, request.method));
    });
  }

  std::unique_lock lock(s.mutex);
  s.changed.wait(lock, [&] { return s.in_progress == 0; });
  s.client->close();
}

}  // namespace zymc::lsp
