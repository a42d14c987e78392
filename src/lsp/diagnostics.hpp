// The diagnostics of one document: ids defined twice in it, its parsing errors, a
// __Workspace declared outside "readme.zym.md", broken and ambiguous references (against
// the workspace folder's objects) and ids it shares with other files of its workspace.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "json/json.hpp"
#include "lsp/document.hpp"
#include "lsp/server.hpp"

namespace zymc::lsp {

// One protocol Diagnostic on one line: severity Error, source "zymc", a text code.
Json make_diagnostic(std::uint32_t line, std::uint32_t start, std::uint32_t end, std::string code,
                     std::string message);

// The document's diagnostics as a JSON array, in a fixed order of findings. Holds the
// workspace index's read lock while it reads the index; changes nothing.
Json compute_diagnostics(const LspServer& server, std::string_view uri, const OpenDocument& document);

}  // namespace zymc::lsp
