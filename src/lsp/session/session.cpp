/*
 * Runs one editor session over a pair of descriptors, from the first message to the exit status.
 * Connection::serve fills an rpc::Service with callbacks and hands it to rpc::serve; the callbacks
 * share one Stage, which decides whether a request is refused, answered at once or passed on. A
 * request passed on is bundled with a snapshot of the documents and goes through run_request,
 * which turns exceptions into error answers. What the server itself sends goes through
 * StreamClient, which drops it unless the session is open.
 */
#include "lsp/session/session.hpp"

#include <atomic>
#include <exception>

#include "lsp/params.hpp"
#include "lsp/protocol/errors.hpp"
#include "lsp/session/lifecycle.hpp"
#include "rpc/connection.hpp"
#include "rpc/header_framing.hpp"
#include "rpc/message.hpp"
#include "rpc/serve.hpp"

namespace zymc::lsp {

namespace {

// The editor's end of the connection: header frames over the two descriptors.
struct Wire {
  // The connection comes last in the struct because it is built from the reader and the writer:
  // members are built in declaration order and destroyed in reverse.
  Wire(int in_fd, int out_fd) : reader(in_fd), writer(out_fd) {}
  rpc::HeaderFrameReader reader;
  rpc::HeaderFrameWriter writer;
  rpc::Connection connection{reader, writer};
};

// The client handle over the connection. Notifications wait for the initialize request;
// nothing is sent once the session is over.
class StreamClient final : public Client {
 public:
  explicit StreamClient(std::shared_ptr<Wire> wire) : wire_(std::move(wire)) {}

  void open() { phase_ = Phase::Open; }
  // Called at the end of serve and again by the destructor, so it has to bear repeating. The phase
  // changes first, so that later sends return before they reach the connection.
  void close() {
    phase_ = Phase::Closed;
    wire_->connection.close();
  }

  void notify(std::string_view method, Json params) override {
    if (phase_ != Phase::Open) return;
    wire_->connection.notify(method, std::move(params));
  }

  void notify_text(std::string_view method, const std::string& params) override {
    if (phase_ != Phase::Open) return;
    wire_->connection.notify_text(method, params);
  }

  // Outside the open phase the request is dropped and on_answer is never called, so no caller may
  // depend on it to finish its work.
  void request(std::string_view method, Json params, std::function<void(const ClientAnswer&)> on_answer) override {
    if (phase_ != Phase::Open) return;
    wire_->connection.request(method, std::move(params), [on_answer = std::move(on_answer)](const Json& answer) {
      ClientAnswer a;
      if (auto error = answer.find("error"); error != answer.end()) {
        a.error = *error;
      } else {
        a.ok = true;
        if (auto result = answer.find("result"); result != answer.end()) a.result = *result;
      }
      if (on_answer) on_answer(a);
    });
  }

 private:
  enum class Phase { Waiting, Open, Closed };
  std::shared_ptr<Wire> wire_;
  std::atomic<Phase> phase_{Phase::Waiting};
};

enum class Stage { WaitingForInitialize, Running, ShutDown };

// No exception leaves here: a RequestError keeps its own code for the client, while anything else
// is logged and becomes an internal error.
RequestOutcome run_request(const RequestHandler& handler, LspServer& server, const Json& params,
                           const std::string& method) {
  try {
    return handler(server, params);
  } catch (const protocol::RequestError& e) {
    return rpc::RpcError{e.code(), e.what()};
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
  std::shared_ptr<Wire> wire;
  std::shared_ptr<StreamClient> client;

  State(int in, int out) : wire(std::make_shared<Wire>(in, out)), client(std::make_shared<StreamClient>(wire)) {}
};

Connection::Connection(int in_fd, int out_fd) : state_(std::make_unique<State>(in_fd, out_fd)) {}

Connection::~Connection() { state_->client->close(); }

std::shared_ptr<Client> Connection::client() const { return state_->client; }

int Connection::serve(LspServer& server, const MethodTable& methods, rpc::ThreadPool& pool) {
  StreamClient& client = *state_->client;
  Stage stage = Stage::WaitingForInitialize;  // read and written on the reading thread only
  bool exited = false;

  rpc::Service service;
  service.max_in_progress = kMaxRequestsInProgress;
  service.max_long_in_progress = kMaxLongRequestsInProgress;
  service.runs_long = [](const rpc::Message& m) { return m.method == "workspace/executeCommand"; };
  // nullopt means the message is no cancellation. A cancellation whose id is missing or unusable,
  // such as 1.5, gives a null id instead, so the two cases stay distinct.
  service.cancels = [](const rpc::Message& m) -> std::optional<Json> {
    if (m.method != "$/cancelRequest") return std::nullopt;
    const Json* id = member(m.params, "id");
    if (id == nullptr || !(id->is_number_integer() || id->is_string())) return Json(nullptr);
    return *id;
  };
  service.skipped = [](const rpc::SkippedFrame& skipped) { log_line("[LSP] Skipped a frame: " + skipped.reason); };
  service.answer_at_once = [&](const rpc::Message& m) -> std::optional<RequestOutcome> {
    if (stage == Stage::WaitingForInitialize) {
      if (m.method != "initialize") return rpc::RpcError{kServerNotInitialized, "Server not initialized"};
      // Opened before initialize runs, so that what it sends is not dropped.
      client.open();
      RequestOutcome outcome = run_request(
          [&methods](LspServer& srv, const Json& params) -> RequestOutcome { return initialize(srv, params, methods); },
          server, m.params, m.method);
      // Reached even when initialize fails, since run_request returns the error instead of
      // throwing it; a second initialize is then refused.
      stage = Stage::Running;
      return outcome;
    }
    if (stage == Stage::ShutDown || m.method == "initialize") return rpc::RpcError{rpc::kInvalidRequest, "Invalid request"};
    if (m.method == "shutdown") {
      stage = Stage::ShutDown;
      return Json(nullptr);
    }
    // Unknown methods stop here, which is why prepare can use the result of find without checking
    // it.
    if (!methods.requests.contains(m.method)) return rpc::RpcError{rpc::kMethodNotFound, "Method not found"};
    return std::nullopt;
  };
  // The request reads the documents as they stand at its place in the stream, whatever
  // the notifications after it change meanwhile.
  service.prepare = [&](const rpc::Message& m) -> std::function<RequestOutcome()> {
    // The snapshot is taken when prepare is called, not when the returned function runs. The
    // message is copied so that the function does not depend on the callback's argument.
    return [&server, &methods, request = m, documents = server.documents.snapshot()] {
      const DocumentStore::Pin pin(server.documents, documents);
      return run_request(methods.requests.find(request.method)->second, server, request.params, request.method);
    };
  };
  service.notified = [&](const rpc::Message& m, const std::function<void()>& /*settle*/) {
    // Checked before the stage, so exit also ends a session that was never initialized.
    if (m.method == "exit") {
      exited = true;
      return rpc::Flow::Stop;
    }
    if (stage == Stage::WaitingForInitialize) return rpc::Flow::Go;
    auto handler = methods.notifications.find(m.method);
    if (handler == methods.notifications.end()) return rpc::Flow::Go;
    try {
      handler->second(server, m.params);
    } catch (const std::exception& e) {
      log_line("[zymc] " + m.method + " failed: " + e.what());
    } catch (...) {
      log_line("[zymc] " + m.method + " failed");
    }
    return rpc::Flow::Go;
  };

  server.builds.start();
  rpc::serve(state_->wire->connection, service, pool);
  // Builds of large documents still running give up: nothing more is sent.
  server.builds.stop();
  client.close();
  // exit while still running gives 1, exit after shutdown gives 0, and input that ends without
  // exit gives 0.
  return exited && stage != Stage::ShutDown ? 1 : 0;
}

}  // namespace zymc::lsp
