// What the language server sends to the editor: notifications (log messages, published
// diagnostics, its own "zymc/..." notifications) and requests whose answers come back
// later. The session implements it over the transport; tests record what is sent.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <vector>

#include "json/json.hpp"
#include "lsp/protocol/results.hpp"

namespace zymc::lsp {

using protocol::MessageType;

// The editor's answer to a request: its result, or its error object ({code, message,
// data?}).
struct ClientAnswer {
  bool ok = false;
  Json result;
  Json error;
};

// Safe to call from any thread. Notifications are dropped while no initialize request has
// arrived; from then on they are sent in the order of the calls.
class Client {
 public:
  virtual ~Client() = default;
  virtual void notify(std::string_view method, Json params) = 0;
  // The same with the params given as their JSON text; unless the client sends texts as
  // they are, they are read back and sent through `notify`.
  virtual void notify_text(std::string_view method, const std::string& params);
  // `on_answer` runs once, on the session's reading thread, when the answer arrives; never
  // when the session ends first (an unanswered request holds nothing up).
  virtual void request(std::string_view method, Json params, std::function<void(const ClientAnswer&)> on_answer) = 0;
};

// window/logMessage with the type and text.
void log_message(Client& client, MessageType type, std::string text);

// textDocument/publishDiagnostics for the URI with the list, and the version of the
// editor's text they were computed for when there is one.
void publish_diagnostics(Client& client, const std::string& uri, const std::vector<protocol::Diagnostic>& diagnostics,
                         std::optional<std::int64_t> version = std::nullopt);

}  // namespace zymc::lsp
