#include "lsp/client.hpp"

namespace zymc::lsp {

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

}  // namespace zymc::lsp
