// One JSON-RPC connection: a reader and a serialised writer over one framing, and the table
// of the requests this side has sent to the peer, each matched to its answer by id.
#pragma once

#include <atomic>
#include <optional>
#include <string>
#include <string_view>

#include "json/json.hpp"
#include "rpc/message.hpp"
#include "rpc/outgoing.hpp"
#include "rpc/transport.hpp"

namespace zymc::rpc {

class Connection {
 public:
  Connection(MessageReader& reader, MessageWriter& writer) : reader_(reader), writer_(writer) {}

  // The next received message text or skipped frame, or nothing at the end of input. In
  // line framing, blank lines are passed over.
  std::optional<FrameRead> receive();

  // Writes one message; false when it could not be written.
  bool send(const Json& message);
  // Writes one message given as its text (such as the array of a batch's answers).
  bool send_text(std::string_view text);
  // Writes one message whose text was written with room for its frame (no copy).
  bool send(MessageText&& message);

  // Sends a request to the peer. `on_answer` runs once, on the reading thread, with the
  // peer's whole answer ({"id", "result"} or {"id", "error"}); never when the connection
  // closes first, so an unanswered request holds nothing up. False when the connection is
  // closed or the request could not be written.
  bool request(std::string_view method, Json params, OutgoingRequests::Callback on_answer);

  // Sends a notification to the peer.
  bool notify(std::string_view method, Json params);
  // The same with the params given as their JSON text.
  bool notify_text(std::string_view method, std::string_view params);

  // Hands a received response to the request waiting for it; false when no request of
  // this side has its id (the response is then dropped).
  bool resolve(const Message& response);

  // Forgets every waiting request; later requests are not sent. Answers and notifications
  // still are.
  void close();

 private:
  MessageReader& reader_;
  MessageWriter& writer_;
  OutgoingRequests outgoing_;
  std::atomic<bool> closed_{false};
};

}  // namespace zymc::rpc
