/*
 * Builds quick fixes from the text of the diagnostics alone: `suggestion` cuts the proposed
 * reference out of a message, and `quick_fixes` pairs it with the diagnostic's range, skipping
 * diagnostics that lack a part it needs.
 */
#include "lsp/features/code_action.hpp"

#include <string>

#include "syntax/reference_text.hpp"

namespace zymc::lsp::features {

namespace {

// "[[#" through the first "]]" after it, from a message that holds "Did you mean [[#".
std::optional<std::string> suggestion(const std::string& message) {
  if (message.find("Did you mean " + std::string(syntax::kReferenceOpen)) == std::string::npos) return std::nullopt;
  const std::size_t open = message.find(syntax::kReferenceOpen);
  const std::size_t close = message.find(syntax::kClose, open);
  if (close == std::string::npos) return std::nullopt;
  // The closing mark is part of the replacement, so its length is added to the distance between
  // the two marks.
  return message.substr(open, close + syntax::kClose.size() - open);
}

}  // namespace

std::optional<std::vector<protocol::QuickFix>> quick_fixes(const protocol::CodeActionParams& params) {
  std::vector<protocol::QuickFix> actions;
  for (const protocol::ContextDiagnostic& diagnostic : params.diagnostics) {
    if (diagnostic.code != "ZYMC001") continue;
    if (!diagnostic.message || !diagnostic.range) continue;
    auto replacement = suggestion(*diagnostic.message);
    if (!replacement) continue;
    // Braced initializers are evaluated from left to right, so the title has copied the
    // replacement before the last field moves it away.
    actions.push_back(protocol::QuickFix{"Replace with " + *replacement, diagnostic.sent, params.uri, *diagnostic.range,
                                         std::move(*replacement)});
  }
  if (actions.empty()) return std::nullopt;
  return actions;
}

}  // namespace zymc::lsp::features
