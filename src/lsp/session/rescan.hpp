// Reading the workspaces again after a structural change, re-diagnosing the cached
// documents, and telling the client that the workspace data changed.
#pragma once

#include <optional>
#include <string_view>

#include "lsp/server.hpp"

namespace zymc::lsp {

inline constexpr const char* kWorkspaceUpdated = "zymc/workspaceUpdated";

// Sends "zymc/workspaceUpdated" with empty params.
void notify_workspace_updated(LspServer& server);

// Publishes the diagnostics of every cached document (but `except`) that changes of the
// index since it was last published may concern (see DiagnosisMarks), each as of its own
// build, one after another: the others would get the diagnostics they have.
void republish_documents(LspServer& server, std::optional<std::string_view> except = std::nullopt);

// Builds the whole index again from the stored folder list (nothing happens without one),
// copies it into SQLite, rebuilds every cached document in place and publishes it, then
// notifies the client. Open documents keep the editor's text, which the new index holds
// too; documents read from disk are read again, and dropped (their diagnostics cleared)
// when their file is gone. The cache is never emptied, and one rescan runs at a time.
void rescan_workspaces(LspServer& server);

}  // namespace zymc::lsp
