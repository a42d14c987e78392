// The diagnostics of one document: ids defined twice in it, its parsing errors, a
// __Workspace declared outside "readme.zym.md", broken and ambiguous references (against
// the workspace folder's objects) and ids it shares with other files of its workspace.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <vector>

#include "lsp/document.hpp"
#include "lsp/protocol/results.hpp"
#include "lsp/server.hpp"

namespace zymc::lsp::features {

using Diagnostics = std::vector<protocol::Diagnostic>;

// One Diagnostic on one line, with a text code.
protocol::Diagnostic make_diagnostic(std::uint32_t line, std::uint32_t start, std::uint32_t end, std::string code,
                                     std::string message);

// The document's diagnostics, in a fixed order of findings. Holds the workspace index's
// read lock while it reads the index; changes nothing.
Diagnostics compute_diagnostics(const LspServer& server, std::string_view uri, const OpenDocument& document);

}  // namespace zymc::lsp::features
