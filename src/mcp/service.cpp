// The service over one input and one output: the initialize handshake on the calling
// thread, then a reading loop that hands every request to a fixed pool of workers.
#include <exception>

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

Json answer(const McpServer& server, const rpc::Message& request) {
  try {
    DispatchOutcome outcome = dispatch_mcp_request(server, request.method, request.params);
    if (auto* error = std::get_if<rpc::RpcError>(&outcome)) return rpc::error_response(request.id, *error);
    return rpc::result_response(request.id, std::move(std::get<Json>(outcome)));
  } catch (const std::exception& e) {
    return rpc::error_response(request.id, {rpc::kInternalError, std::string("internal error: ") + e.what()});
  }
}

bool is_blank_line(const std::string& line) { return line.find_first_not_of(" \t\r") == std::string::npos; }

}  // namespace

std::optional<std::string> serve_mcp(const McpServer& server, int in_fd, int out_fd) {
  rpc::LineReader reader(in_fd);
  rpc::LineWriter writer(out_fd);

  // The handshake: an initialize request, answered, then the initialized notification.
  std::optional<std::string> line;
  do {
    line = reader.read_line();
  } while (line && is_blank_line(*line));
  if (!line) return "connection closed: initialized request";
  {
    const rpc::Incoming first = rpc::read_message(*line);
    const auto* m = std::get_if<rpc::Message>(&first);
    if (!m || m->kind != rpc::MessageKind::Request || m->method != "initialize") {
      return "expect initialized request, but received: " + rendering(*line, first);
    }
    if (!writer.write_line(json::dump(answer(server, *m), false))) {
      return "Send message error broken pipe, when sending initialize response";
    }
  }
  do {
    line = reader.read_line();
  } while (line && is_blank_line(*line));
  if (!line) return "connection closed: initialize notification";
  {
    const rpc::Incoming second = rpc::read_message(*line);
    const auto* m = std::get_if<rpc::Message>(&second);
    if (!m || m->kind != rpc::MessageKind::Notification || m->method != "notifications/initialized") {
      return "expect initialized notification, but received: " + rendering(*line, second);
    }
  }

  // The service: every request is answered on a worker as soon as it is done; at the end
  // of input the requests already received are still answered.
  rpc::ThreadPool pool(rpc::default_worker_count());
  while ((line = reader.read_line())) {
    if (is_blank_line(*line)) continue;
    rpc::Incoming incoming = rpc::read_message(*line);
    if (auto* error = std::get_if<Json>(&incoming)) {
      writer.write_line(json::dump(*error, false));
      continue;
    }
    auto& message = std::get<rpc::Message>(incoming);
    if (message.kind != rpc::MessageKind::Request) continue;  // notifications and responses need no answer
    pool.submit([&server, &writer, request = std::move(message)] {
      writer.write_line(json::dump(answer(server, request), false));
    });
  }
  pool.finish();
  return std::nullopt;
}

}  // namespace zymc::mcp
