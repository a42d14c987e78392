// The life-cycle methods the server answers itself: initialize (which indexes the
// client's workspace folders and announces a fixed capability set), shutdown, and the
// initialized notification (the server's own file watch, the watch registration and the
// ready message).
#pragma once

#include "json/json.hpp"
#include "lsp/protocol/results.hpp"
#include "lsp/server.hpp"
#include "lsp/session/methods.hpp"

namespace zymc::lsp {

// The registration id of the editor-side watch of ZYM.md files.
inline constexpr const char* kWatchRegistrationId = "zymc-watch-files";

// The capabilities, the same for every client: each one announced when the table holds
// the method that serves it.
protocol::InitializeResult initialize_result(const MethodTable& methods);

// Indexes the workspace folders of the params, then answers `initialize_result`.
RequestOutcome initialize(LspServer& server, const Json& params, const MethodTable& methods);

// Starts the server's own watch of the workspace folders, asks the editor to report
// changes of "**/*.zym.md" files, and tells it how many workspaces are loaded.
void initialized(LspServer& server, const Json& params);

}  // namespace zymc::lsp
