/*
 * Pairs a reader of request params with a feature for each method and hands both to answer_json as
 * template arguments, which gives the feature's result as a JSON value. Hover, definition,
 * completion and the rename preparation share the plain position reader; the other methods have
 * readers for the params they take. The functions keep no state of their own, so what lasts
 * between calls lives in the server passed in.
 */
#include "lsp/session/json_answers.hpp"

#include "lsp/features/code_action.hpp"
#include "lsp/features/commands.hpp"
#include "lsp/features/completion.hpp"
#include "lsp/features/definition.hpp"
#include "lsp/features/document_symbol.hpp"
#include "lsp/features/hover.hpp"
#include "lsp/features/references.hpp"
#include "lsp/features/rename.hpp"
#include "lsp/features/workspace_symbol.hpp"
#include "lsp/protocol/method.hpp"

namespace zymc::lsp {

using protocol::answer_json;

Json handle_hover(LspServer& server, const Json& params) {
  return answer_json<protocol::read_position_params, features::hover>(server, params);
}

Json handle_goto_definition(LspServer& server, const Json& params) {
  return answer_json<protocol::read_position_params, features::goto_definition>(server, params);
}

Json handle_completion(LspServer& server, const Json& params) {
  return answer_json<protocol::read_position_params, features::complete>(server, params);
}

Json handle_references(LspServer& server, const Json& params) {
  return answer_json<protocol::read_reference_params, features::find_references>(server, params);
}

Json handle_prepare_rename(LspServer& server, const Json& params) {
  return answer_json<protocol::read_position_params, features::prepare_rename>(server, params);
}

Json handle_rename(LspServer& server, const Json& params) {
  return answer_json<protocol::read_rename_params, features::rename_id>(server, params);
}

Json handle_document_symbol(LspServer& server, const Json& params) {
  return answer_json<protocol::read_document_params, features::document_symbols>(server, params);
}

Json handle_workspace_symbol(const LspServer& server, const Json& params) {
  return answer_json<protocol::read_workspace_symbol_params, features::workspace_symbols>(server, params);
}

// Takes no server, since the quick fixes are worked out from the request's params alone, and so
// runs the steps itself instead of through answer_json: read, run, convert. Params that cannot be
// read give null before the feature runs.
Json code_action(const Json& params) {
  const auto typed = protocol::read_code_action_params(params);
  if (!typed) return Json(nullptr);
  return protocol::to_json(features::quick_fixes(*typed));
}

Json execute_command(LspServer& server, const Json& params) {
  return answer_json<protocol::read_execute_command_params, features::run_command>(server, params);
}

}  // namespace zymc::lsp
