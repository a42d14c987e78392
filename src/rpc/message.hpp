// JSON-RPC 2.0 messages: sorting an incoming line into requests, notifications and
// responses (one message, or a batch of them), and building the answers.
#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "json/json.hpp"

namespace zymc::rpc {

inline constexpr int kParseError = -32700;
inline constexpr int kInvalidRequest = -32600;
inline constexpr int kMethodNotFound = -32601;
inline constexpr int kInvalidParams = -32602;
inline constexpr int kInternalError = -32603;
// The answer to a request that the peer cancelled before it was answered.
inline constexpr int kRequestCancelled = -32800;

struct RpcError {
  int code = 0;
  std::string message;
};

enum class MessageKind { Request, Notification, Response };

// One well-formed incoming message. `id` is set for requests and responses; `params` is
// null when the message has none.
struct Message {
  MessageKind kind = MessageKind::Request;
  Json id;
  std::string method;
  Json params;
  Json raw;  // the message as received
};

// Either a message, or the error answer to send back for a line that is not one: -32700
// for text that is not JSON, -32600 for JSON that is not a valid message.
using Incoming = std::variant<Message, Json>;

Incoming read_message(std::string_view line);

// What one received line holds: a single message, or a batch, a JSON array of messages
// whose answers go back together in one array. An empty array is not a batch: like text
// that is not JSON, it is one error answer.
struct Received {
  bool batch = false;
  std::vector<Incoming> items;  // exactly one unless `batch`
};

Received read_messages(std::string_view line);

// {"jsonrpc": "2.0", "id": id, "result": result}
Json result_response(const Json& id, Json result);
// {"jsonrpc": "2.0", "id": id, "error": {"code": code, "message": message}}
Json error_response(const Json& id, const RpcError& error);

}  // namespace zymc::rpc
