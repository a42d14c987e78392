// A protocol method made of a feature: the request's params read into the feature's typed
// params, the feature run, and its typed result answered (written straight into the
// answer's text), or given as a JSON value. Params that name no document answer null;
// errors of the reading (InvalidParams) and of the feature are thrown to the session.
#pragma once

#include <type_traits>

#include "json/json.hpp"
#include "lsp/protocol/write.hpp"
#include "rpc/serve.hpp"

namespace zymc::lsp::protocol {

// `Feature(server, typed)`, or `Feature(typed)` for a feature that reads nothing but the
// request.
template <auto Feature, class Server, class Params>
auto run_feature(Server& server, const Params& typed) {
  if constexpr (std::is_invocable_v<decltype(Feature), Server&, const Params&>) {
    return Feature(server, typed);
  } else {
    return Feature(typed);
  }
}

// `Read(params)` gives the typed params or nothing; the feature the result.
template <auto Read, auto Feature, class Server>
rpc::Response answer(Server& server, const Json& params) {
  auto typed = Read(params);
  if (!typed) return Json(nullptr);
  return result_text(run_feature<Feature>(server, *typed));
}

template <auto Read, auto Feature, class Server>
Json answer_json(Server& server, const Json& params) {
  auto typed = Read(params);
  if (!typed) return Json(nullptr);
  return to_json(run_feature<Feature>(server, *typed));
}

}  // namespace zymc::lsp::protocol
