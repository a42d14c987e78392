// Prepare rename and rename: the id under the cursor (a reference or the annotation of the
// cursor's heading), and the edits that rename that object, its references and those of
// its descendants in the cached documents and the workspaces' files.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "lsp/protocol/params.hpp"
#include "lsp/protocol/results.hpp"
#include "lsp/server.hpp"

namespace zymc::lsp::features {

// The number of bytes of `text` before the first blank, ".", ":", "]" or other white
// space; the whole length when there is none.
std::size_t id_token_length(std::string_view text);

// textDocument/prepareRename: the range and the id, or nothing.
std::optional<protocol::PrepareRename> prepare_rename(LspServer& server, const protocol::PositionParams& params);

// textDocument/rename: a WorkspaceEdit with `changes`, or nothing. A new id that another
// object already bears is refused with RequestFailed, naming the clash.
std::optional<protocol::WorkspaceEdit> rename_id(LspServer& server, const protocol::RenameParams& params);

}  // namespace zymc::lsp::features
