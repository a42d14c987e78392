/*
 * Outgoing messages end up as text handed to the writer, while receive() takes frames from the
 * reader and resolve() passes a response to the table where request() filed its callback. close()
 * ends only the request side: it sets the flag that request() looks at and empties the table.
 */
#include "rpc/connection.hpp"

#include <utility>

namespace zymc::rpc {

namespace {

bool is_blank(const std::string& line) { return line.find_first_not_of(" \t\r") == std::string::npos; }

Json message(std::string_view method, Json params) {
  Json m = Json::object();
  m["jsonrpc"] = "2.0";
  m["method"] = std::string(method);
  m["params"] = std::move(params);
  return m;
}

}  // namespace

std::optional<FrameRead> Connection::receive() {
  for (;;) {
    std::optional<FrameRead> read = reader_.next();
    if (read && reader_.framing() == Framing::Line) {
      if (const auto* text = std::get_if<std::string>(&*read); text && is_blank(*text)) continue;
    }
    return read;
  }
}

bool Connection::send(const Json& m) {
  MessageText text;
  json::dump_to(text.text(), m, false);
  return send(std::move(text));
}

bool Connection::send_text(std::string_view text) { return writer_.write(text); }

bool Connection::send(MessageText&& message) { return writer_.write(std::move(message)); }

bool Connection::request(std::string_view method, Json params, OutgoingRequests::Callback on_answer) {
  if (closed_) return false;
  // Filed before the message is written, since the peer's answer may reach the reading thread
  // before send() returns.
  const std::int64_t id = outgoing_.add(std::move(on_answer));
  Json m = Json::object();
  m["jsonrpc"] = "2.0";
  m["id"] = id;
  m["method"] = std::string(method);
  m["params"] = std::move(params);
  return send(m);
}

bool Connection::notify(std::string_view method, Json params) { return send(message(method, std::move(params))); }

bool Connection::notify_text(std::string_view method, std::string_view params) {
  // As `notify` prints its message: {"jsonrpc", "method", "params"}.
  MessageText text;
  std::string& out = text.text();
  out += R"({"jsonrpc":"2.0","method":)";
  json::dump_to(out, Json(std::string(method)), false);
  out += R"(,"params":)";
  // Copied in as it stands, so `params` must already be valid JSON; the method goes through the
  // dumper, which quotes and escapes it.
  out += params;
  out += '}';
  return send(std::move(text));
}

bool Connection::resolve(const Message& response) { return outgoing_.complete(response.raw); }

void Connection::close() {
  closed_ = true;
  outgoing_.clear();
}

}  // namespace zymc::rpc
