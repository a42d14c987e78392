// A protocol method made of a feature: the request's params read into the feature's typed
// params, the feature run, and its typed result answered (written straight into the
// answer's text), or given as a JSON value. Params that name no document answer null;
// errors of the reading (InvalidParams) and of the feature are thrown to the session.
#pragma once

#include "json/json.hpp"
#include "lsp/protocol/write.hpp"
#include "rpc/serve.hpp"

namespace zymc::lsp::protocol {

// `Read(params)` gives the typed params or nothing; `Feature(server, typed)` the result.
template <auto Read, auto Feature, class Server>
rpc::Response answer(Server& server, const Json& params) {
  auto typed = Read(params);
  if (!typed) return Json(nullptr);
  return result_text(Feature(server, *typed));
}

template <auto Read, auto Feature, class Server>
Json answer_json(Server& server, const Json& params) {
  auto typed = Read(params);
  if (!typed) return Json(nullptr);
  return to_json(Feature(server, *typed));
}

}  // namespace zymc::lsp::protocol
