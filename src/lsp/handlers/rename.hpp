// Prepare rename and rename: the id under the cursor (a reference or the annotation of the
// cursor's heading), and the edits that rename that object, its references and those of
// its descendants in the cached documents and the workspaces' files.
#pragma once

#include <cstddef>
#include <string_view>

#include "json/json.hpp"
#include "lsp/server.hpp"

namespace zymc::lsp::handlers {

// The number of bytes of `text` before the first blank, ".", ":", "]" or other white
// space; the whole length when there is none.
std::size_t id_token_length(std::string_view text);

// textDocument/prepareRename: {range, placeholder}, or null.
Json handle_prepare_rename(LspServer& server, const Json& params);

// textDocument/rename: a WorkspaceEdit with `changes`, or null. A new id that another
// object already bears is refused with RequestFailed, naming the clash.
Json handle_rename(LspServer& server, const Json& params);

}  // namespace zymc::lsp::handlers
