#include "lsp/client.hpp"

#include "lsp/protocol/write.hpp"

namespace zymc::lsp {

void Client::notify_text(std::string_view method, const std::string& params) {
  notify(method, std::move(*json::parse(params).value));
}

void log_message(Client& client, MessageType type, std::string text) {
  Json params = Json::object();
  params["type"] = static_cast<int>(type);
  params["message"] = std::move(text);
  client.notify("window/logMessage", std::move(params));
}

void publish_diagnostics(Client& client, const std::string& uri, Json diagnostics,
                         std::optional<std::int64_t> version) {
  Json params = Json::object();
  params["uri"] = uri;
  if (version) params["version"] = *version;
  params["diagnostics"] = std::move(diagnostics);
  client.notify("textDocument/publishDiagnostics", std::move(params));
}

void publish_diagnostics(Client& client, const std::string& uri, const std::vector<protocol::Diagnostic>& diagnostics,
                         std::optional<std::int64_t> version) {
  client.notify_text("textDocument/publishDiagnostics", protocol::publish_diagnostics_params(uri, version, diagnostics));
}

}  // namespace zymc::lsp
