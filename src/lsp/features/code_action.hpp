// The quick fix for broken references: a ZYMC001 diagnostic whose message suggests
// "Did you mean [[#ns:id]]?" becomes an action that writes the suggestion over its range.
#pragma once

#include <optional>
#include <vector>

#include "lsp/protocol/params.hpp"
#include "lsp/protocol/results.hpp"

namespace zymc::lsp::features {

// textDocument/codeAction: a quick fix for each diagnostic the request carries that has a
// suggestion, or nothing when none has. Reads nothing but the request.
std::optional<std::vector<protocol::QuickFix>> quick_fixes(const protocol::CodeActionParams& params);

}  // namespace zymc::lsp::features
