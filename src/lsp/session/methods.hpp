// The table that routes protocol methods to the server's handlers. A request handler turns
// the params into a result (or a JSON-RPC error); a notification handler only acts.
// `server_methods` fills the life cycle, text synchronisation, the code action and the
// workspace commands; `add_feature_methods` adds the editor's questions to the same table
// before the session starts.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <variant>

#include "json/json.hpp"
#include "lsp/server.hpp"
#include "rpc/message.hpp"
#include "rpc/serve.hpp"

namespace zymc::lsp {

// A result as a value or as a writer of its text (rpc::ResultText), or an error.
using RequestOutcome = rpc::Response;
using RequestHandler = std::function<RequestOutcome(LspServer& server, const Json& params)>;
using NotificationHandler = std::function<void(LspServer& server, const Json& params)>;

struct MethodTable {
  std::map<std::string, RequestHandler, std::less<>> requests;
  std::map<std::string, NotificationHandler, std::less<>> notifications;
};

MethodTable server_methods();

}  // namespace zymc::lsp
