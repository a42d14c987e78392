/*
 * Turns typed messages into JSON params text for `notify_text`, whose default here parses that
 * text again and passes the value to `notify`.
 */
#include "lsp/client.hpp"

#include "lsp/protocol/write.hpp"

namespace zymc::lsp {

void Client::notify_text(std::string_view method, const std::string& params) {
  // The parse result is dereferenced unchecked, so `params` must be valid JSON text.
  notify(method, std::move(*json::parse(params).value));
}

void log_message(Client& client, MessageType type, std::string text) {
  client.notify_text("window/logMessage", protocol::to_text(protocol::WindowMessage{type, std::move(text)}));
}

void publish_diagnostics(Client& client, const std::string& uri, const std::vector<protocol::Diagnostic>& diagnostics,
                         std::optional<std::int64_t> version) {
  client.notify_text("textDocument/publishDiagnostics", protocol::publish_diagnostics_params(uri, version, diagnostics));
}

}  // namespace zymc::lsp
