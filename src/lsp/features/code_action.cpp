#include "lsp/features/code_action.hpp"

#include <string>

#include "lsp/protocol/write.hpp"
#include "syntax/reference_text.hpp"

namespace zymc::lsp::features {

namespace {

// "[[#" through the first "]]" after it, from a message that holds "Did you mean [[#".
std::optional<std::string> suggestion(const std::string& message) {
  if (message.find("Did you mean " + std::string(syntax::kReferenceOpen)) == std::string::npos) return std::nullopt;
  const std::size_t open = message.find(syntax::kReferenceOpen);
  const std::size_t close = message.find(syntax::kClose, open);
  if (close == std::string::npos) return std::nullopt;
  return message.substr(open, close + syntax::kClose.size() - open);
}

}  // namespace

std::optional<std::vector<protocol::QuickFix>> quick_fixes(const protocol::CodeActionParams& params) {
  std::vector<protocol::QuickFix> actions;
  for (const Json& diagnostic : params.diagnostics) {
    if (protocol::text_member(diagnostic, "code") != "ZYMC001") continue;
    const auto message = protocol::text_member(diagnostic, "message");
    const Json* range = protocol::member(diagnostic, "range");
    if (!message || range == nullptr) continue;
    auto replacement = suggestion(*message);
    if (!replacement) continue;
    actions.push_back(
        protocol::QuickFix{"Replace with " + *replacement, diagnostic, params.uri, *range, std::move(*replacement)});
  }
  if (actions.empty()) return std::nullopt;
  return actions;
}

Json code_action(const Json& params) {
  const auto typed = protocol::read_code_action_params(params);
  if (!typed) return nullptr;
  return protocol::to_json(quick_fixes(*typed));
}

}  // namespace zymc::lsp::features
