/*
 * Turns received text into messages or ready error answers, and builds the answers to requests.
 * Both readers parse the text and hand each value to message_of(), which tests its shape and
 * version, then sorts it by whether it has a method or a result or error. An invalid element of a
 * batch becomes an error answer in its own place, so the others are still served.
 */
#include "rpc/message.hpp"

namespace zymc::rpc {
namespace {

// 1 and "1" pass; 1.5 and null do not.
bool valid_id(const Json& id) { return id.is_string() || id.is_number_integer(); }

Json invalid_request(const Json& id) {
  return error_response(id, {kInvalidRequest, "Invalid Request"});
}

Json parse_error() { return error_response(nullptr, {kParseError, "Parse error"}); }

Incoming message_of(Json value) {
  if (!value.is_object()) return invalid_request(nullptr);

  const auto id_it = value.find("id");
  const bool has_id = id_it != value.end();
  // The error answers below carry the id when it is usable, so that the peer can match them to its
  // request.
  const Json reply_id = has_id && valid_id(*id_it) ? *id_it : Json(nullptr);

  const auto version = value.find("jsonrpc");
  if (version == value.end() || *version != "2.0") return invalid_request(reply_id);

  Message message;
  const auto method = value.find("method");
  if (method != value.end()) {
    if (!method->is_string()) return invalid_request(reply_id);
    const auto params = value.find("params");
    if (params != value.end() && !params->is_object() && !params->is_array() && !params->is_null()) {
      return invalid_request(reply_id);
    }
    // An unusable id is an error, not a missing id: otherwise a message with "id": null would pass
    // for a notification and get no answer.
    if (has_id && !valid_id(*id_it)) return invalid_request(nullptr);
    message.kind = has_id ? MessageKind::Request : MessageKind::Notification;
    message.method = method->get<std::string>();
    if (has_id) message.id = *id_it;
    if (params != value.end()) message.params = *params;
  } else if (has_id && (value.contains("result") || value.contains("error"))) {
    message.kind = MessageKind::Response;
    message.id = *id_it;
  } else {
    return invalid_request(reply_id);
  }
  // Moved last, because the iterators used above point into `value`.
  message.raw = std::move(value);
  return message;
}

}  // namespace

Incoming read_message(std::string_view line) {
  auto parsed = json::parse(line);
  if (!parsed.value) return parse_error();
  return message_of(std::move(*parsed.value));
}

Received read_messages(std::string_view line) {
  Received received;
  auto parsed = json::parse(line);
  if (!parsed.value) {
    received.items.emplace_back(parse_error());
  } else if (!parsed.value->is_array() || parsed.value->empty()) {
    // "[]" comes this way too: not being an object, it gives one Invalid Request with a null id.
    received.items.push_back(message_of(std::move(*parsed.value)));
  } else {
    received.batch = true;
    for (Json& element : parsed.value->get_ref<Json::array_t&>()) received.items.push_back(message_of(std::move(element)));
  }
  return received;
}

Json result_response(const Json& id, Json result) {
  Json r = Json::object();
  r["jsonrpc"] = "2.0";
  r["id"] = id;
  r["result"] = std::move(result);
  return r;
}

Json error_response(const Json& id, const RpcError& error) {
  Json r = Json::object();
  r["jsonrpc"] = "2.0";
  r["id"] = id;
  Json e = Json::object();
  e["code"] = error.code;
  e["message"] = error.message;
  r["error"] = std::move(e);
  return r;
}

}  // namespace zymc::rpc
