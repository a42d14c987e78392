/*
 * Turns the diagnostics carried by a request into quick fixes, taking each replacement from the
 * diagnostic's own message text. A diagnostic that lacks a needed part is skipped, so one unusable
 * entry does not cost the others their action.
 */
#include "lsp/code_action.hpp"

#include <optional>
#include <string>

#include "lsp/params.hpp"
#include "syntax/reference_text.hpp"

namespace zymc::lsp {

namespace {

// "[[#" through the first "]]" after it, from a message that holds "Did you mean [[#".
std::optional<std::string> suggestion(const std::string& message) {
  if (message.find("Did you mean " + std::string(syntax::kReferenceOpen)) == std::string::npos) return std::nullopt;
  const std::size_t open = message.find(syntax::kReferenceOpen);
  const std::size_t close = message.find(syntax::kClose, open);
  if (close == std::string::npos) return std::nullopt;
  // The length counts from `open` through the closing brackets: in "Did you mean [[#ns:id]]?"
  // `open` is 13 and `close` is 21, so 21 + 2 - 13 = 10 characters, "[[#ns:id]]", are returned.
  return message.substr(open, close + syntax::kClose.size() - open);
}

}  // namespace

Json code_action(const Json& params) {
  const auto uri = text_document_uri(params);
  const Json* context = member(params, "context");
  const Json* diagnostics = context != nullptr ? member(*context, "diagnostics") : nullptr;
  Json actions = Json::array();
  // A request without a document URI or a diagnostics array gets the same null as one with nothing
  // to fix.
  if (!uri || diagnostics == nullptr || !diagnostics->is_array()) return nullptr;
  for (const Json& diagnostic : *diagnostics) {
    if (text_member(diagnostic, "code") != "ZYMC001") continue;
    const auto message = text_member(diagnostic, "message");
    const Json* range = member(diagnostic, "range");
    if (!message || range == nullptr) continue;
    const auto replacement = suggestion(*message);
    if (!replacement) continue;
    Json edit = Json::object();
    edit["range"] = *range;
    edit["newText"] = *replacement;
    Json changes = Json::object();
    // `changes` maps a URI to a list of edits, so the single edit still goes in an array.
    changes[*uri] = Json::array({std::move(edit)});
    Json workspace_edit = Json::object();
    workspace_edit["changes"] = std::move(changes);
    Json action = Json::object();
    action["title"] = "Replace with " + *replacement;
    action["kind"] = "quickfix";
    // The diagnostic goes back whole, so that the editor can tie the action to the problem it
    // fixes.
    action["diagnostics"] = Json::array({diagnostic});
    action["edit"] = std::move(workspace_edit);
    actions.push_back(std::move(action));
  }
  if (actions.empty()) return nullptr;
  return actions;
}

}  // namespace zymc::lsp
