// Hover: a short Markdown card for the reference under the cursor, of the field it names
// or of the object, or a warning when the target cannot be found.
#pragma once

#include <optional>

#include "lsp/protocol/params.hpp"
#include "lsp/protocol/results.hpp"
#include "lsp/server.hpp"

namespace zymc::lsp::features {

// textDocument/hover: the card, or nothing when the document cannot be had or no
// reference stands under the cursor.
std::optional<protocol::Hover> hover(LspServer& server, const protocol::PositionParams& params);

}  // namespace zymc::lsp::features
