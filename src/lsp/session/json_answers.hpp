// The answers of the features to the JSON params of their requests as JSON values: the
// params read and the feature run as the session's methods do, the result given as the
// value of its text (for what takes values rather than message text, such as the tests).
#pragma once

#include "json/json.hpp"
#include "lsp/server.hpp"

namespace zymc::lsp {

// Each gives null where the request names no document, or for a feature's nothing.
Json handle_hover(LspServer& server, const Json& params);
Json handle_goto_definition(LspServer& server, const Json& params);
Json handle_completion(LspServer& server, const Json& params);
Json handle_references(LspServer& server, const Json& params);
Json handle_prepare_rename(LspServer& server, const Json& params);
Json handle_rename(LspServer& server, const Json& params);
Json handle_document_symbol(LspServer& server, const Json& params);
Json handle_workspace_symbol(const LspServer& server, const Json& params);
Json code_action(const Json& params);
Json execute_command(LspServer& server, const Json& params);

}  // namespace zymc::lsp
