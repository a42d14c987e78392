// The MCP service over one input and one output, one message per line: the initialize
// handshake, then the shared serve loop answering every request, alone or in a batch, on
// the worker pool.
#include "mcp/server.hpp"
#include "rpc/connection.hpp"
#include "rpc/line_io.hpp"
#include "rpc/message.hpp"
#include "rpc/serve.hpp"
#include "unicode/unicode.hpp"

namespace zymc::mcp {
namespace {

// A received line as a handshake failure shows it: the message as compact JSON, or the
// line itself when it is not JSON.
std::string rendering(const std::string& line, const rpc::Incoming& incoming) {
  if (const auto* m = std::get_if<rpc::Message>(&incoming)) return json::dump(m->raw, false);
  return unicode::sanitize_utf8(line);
}

// The next received line; line framing never skips a frame.
std::optional<std::string> next_line(rpc::Connection& connection) {
  std::optional<rpc::FrameRead> read = connection.receive();
  if (!read) return std::nullopt;
  return std::get<std::string>(std::move(*read));
}

// The handshake: an initialize request, answered, then the initialized notification.
std::optional<std::string> handshake(rpc::Connection& connection, const rpc::Service& service) {
  std::optional<std::string> line = next_line(connection);
  if (!line) return "connection closed: initialized request";
  {
    const rpc::Incoming first = rpc::read_message(*line);
    const auto* m = std::get_if<rpc::Message>(&first);
    if (!m || m->kind != rpc::MessageKind::Request || m->method != "initialize") {
      return "expect initialized request, but received: " + rendering(*line, first);
    }
    if (!connection.send(rpc::response_to(*m, service))) {
      return "Send message error broken pipe, when sending initialize response";
    }
  }
  // A client may check the connection with a ping before it confirms the handshake.
  for (;;) {
    line = next_line(connection);
    if (!line) return "connection closed: initialize notification";
    const rpc::Incoming second = rpc::read_message(*line);
    const auto* m = std::get_if<rpc::Message>(&second);
    if (m && m->kind == rpc::MessageKind::Request && m->method == "ping") {
      connection.send(rpc::response_to(*m, service));
      continue;
    }
    if (!m || m->kind != rpc::MessageKind::Notification || m->method != "notifications/initialized") {
      return "expect initialized notification, but received: " + rendering(*line, second);
    }
    return std::nullopt;
  }
}

}  // namespace

std::optional<std::string> serve_mcp(const McpServer& server, int in_fd, int out_fd, rpc::ThreadPool& pool) {
  rpc::LineReader reader(in_fd);
  rpc::LineWriter writer(out_fd);
  rpc::Connection connection(reader, writer);
  rpc::Service service;
  service.answer = [&server](const rpc::Message& request) -> rpc::Response {
    return std::visit([](auto&& answer) -> rpc::Response { return std::move(answer); },
                      dispatch_mcp_request(server, request.method, request.params));
  };
  service.batches = true;
  service.handshake = [&service](rpc::Connection& c) { return handshake(c, service); };
  return rpc::serve(connection, service, pool);
}

}  // namespace zymc::mcp
