// The service over one input and one output: the initialize handshake on the calling
// thread, then a reading loop that hands every request, alone or in a batch, to a fixed
// pool of workers.
#include <atomic>
#include <exception>
#include <memory>
#include <new>

#include "mcp/server.hpp"
#include "rpc/line_io.hpp"
#include "rpc/message.hpp"
#include "rpc/thread_pool.hpp"
#include "unicode/unicode.hpp"

namespace zymc::mcp {
namespace {

// A received line as a handshake failure shows it: the message as compact JSON, or the
// line itself when it is not JSON.
std::string rendering(const std::string& line, const rpc::Incoming& incoming) {
  if (const auto* m = std::get_if<rpc::Message>(&incoming)) return json::dump(m->raw, false);
  return unicode::sanitize_utf8(line);
}

// The answer to one request as the text to send. A failure inside the request, running
// out of memory included, answers that request with an error; the service goes on.
std::string answer(const McpServer& server, const rpc::Message& request) {
  try {
    DispatchOutcome outcome = dispatch_mcp_request(server, request.method, request.params);
    if (auto* error = std::get_if<rpc::RpcError>(&outcome)) return json::dump(rpc::error_response(request.id, *error), false);
    return json::dump(rpc::result_response(request.id, std::move(std::get<Json>(outcome))), false);
  } catch (const std::bad_alloc&) {
    return json::dump(rpc::error_response(request.id, {rpc::kInternalError, "internal error: out of memory"}), false);
  } catch (const std::exception& e) {
    return json::dump(rpc::error_response(request.id, {rpc::kInternalError, std::string("internal error: ") + e.what()}),
                      false);
  }
}

bool is_blank_line(const std::string& line) { return line.find_first_not_of(" \t\r") == std::string::npos; }

std::optional<std::string> next_line(rpc::LineReader& reader) {
  std::optional<std::string> line;
  do {
    line = reader.read_line();
  } while (line && is_blank_line(*line));
  return line;
}

// The answers of one batch, sent together as one array once the last request is done.
class BatchAnswer {
 public:
  BatchAnswer(rpc::LineWriter& writer, std::size_t answers) : writer_(writer), texts_(answers), left_(answers) {}

  void put(std::size_t slot, std::string text) {
    texts_[slot] = std::move(text);
    if (left_.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    std::string line = "[";
    for (std::size_t i = 0; i < texts_.size(); ++i) {
      if (i > 0) line += ',';
      line += texts_[i];
    }
    line += ']';
    writer_.write_line(line);
  }

 private:
  rpc::LineWriter& writer_;
  std::vector<std::string> texts_;
  std::atomic<std::size_t> left_;
};

// Answers one received line: every request on the pool; errors for entries that are not
// messages; nothing for notifications and responses.
void serve_line(const McpServer& server, rpc::LineWriter& writer, rpc::ThreadPool& pool, const std::string& line) {
  rpc::Received received = rpc::read_messages(line);
  if (!received.batch) {
    rpc::Incoming& incoming = received.items.front();
    if (auto* error = std::get_if<Json>(&incoming)) {
      writer.write_line(json::dump(*error, false));
      return;
    }
    auto& message = std::get<rpc::Message>(incoming);
    if (message.kind != rpc::MessageKind::Request) return;
    pool.submit([&server, &writer, request = std::move(message)] { writer.write_line(answer(server, request)); });
    return;
  }

  std::size_t answers = 0;
  for (const rpc::Incoming& incoming : received.items) {
    const auto* message = std::get_if<rpc::Message>(&incoming);
    if (!message || message->kind == rpc::MessageKind::Request) ++answers;
  }
  if (answers == 0) return;
  auto batch = std::make_shared<BatchAnswer>(writer, answers);
  std::size_t slot = 0;
  for (rpc::Incoming& incoming : received.items) {
    if (auto* error = std::get_if<Json>(&incoming)) {
      batch->put(slot++, json::dump(*error, false));
      continue;
    }
    auto& message = std::get<rpc::Message>(incoming);
    if (message.kind != rpc::MessageKind::Request) continue;
    pool.submit([&server, batch, slot = slot++, request = std::move(message)] { batch->put(slot, answer(server, request)); });
  }
}

}  // namespace

std::optional<std::string> serve_mcp(const McpServer& server, int in_fd, int out_fd) {
  rpc::LineReader reader(in_fd);
  rpc::LineWriter writer(out_fd);

  // The handshake: an initialize request, answered, then the initialized notification.
  std::optional<std::string> line = next_line(reader);
  if (!line) return "connection closed: initialized request";
  {
    const rpc::Incoming first = rpc::read_message(*line);
    const auto* m = std::get_if<rpc::Message>(&first);
    if (!m || m->kind != rpc::MessageKind::Request || m->method != "initialize") {
      return "expect initialized request, but received: " + rendering(*line, first);
    }
    if (!writer.write_line(answer(server, *m))) {
      return "Send message error broken pipe, when sending initialize response";
    }
  }
  // A client may check the connection with a ping before it confirms the handshake.
  for (;;) {
    line = next_line(reader);
    if (!line) return "connection closed: initialize notification";
    const rpc::Incoming second = rpc::read_message(*line);
    const auto* m = std::get_if<rpc::Message>(&second);
    if (m && m->kind == rpc::MessageKind::Request && m->method == "ping") {
      writer.write_line(answer(server, *m));
      continue;
    }
    if (!m || m->kind != rpc::MessageKind::Notification || m->method != "notifications/initialized") {
      return "expect initialized notification, but received: " + rendering(*line, second);
    }
    break;
  }

  // The service: every request is answered on a worker as soon as it is done, a batch once
  // all its requests are; at the end of input the requests already received are still
  // answered.
  rpc::ThreadPool pool(rpc::default_worker_count());
  while ((line = reader.read_line())) {
    if (is_blank_line(*line)) continue;
    serve_line(server, writer, pool, *line);
  }
  pool.finish();
  return std::nullopt;
}

}  // namespace zymc::mcp
