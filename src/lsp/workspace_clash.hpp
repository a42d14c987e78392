// Two workspaces that declare one id: the first found keeps the id in the SQL copy; every
// later one is a clash, reported on its readme and left out of that copy. References from
// elsewhere that name the id resolve into neither.
#pragma once

#include <string>

#include "lsp/workspace_index.hpp"

namespace zymc::lsp {

// The workspace found before `ws` that declares the same id, or null when `ws` is the
// first (or only) one to declare it.
const LspWorkspace* earlier_with_same_id(const LspWorkspaceIndex& index, const LspWorkspace& ws);

// True when some other workspace declares the id of `ws`, whichever came first.
bool id_declared_twice(const LspWorkspaceIndex& index, const LspWorkspace& ws);

// The clash of `ws` with `first`: "Duplicate workspace ID 'wa': the workspace at /path/A
// declares it too and was found first; give this workspace an id of its own (until then
// SQL queries leave it out)".
std::string id_clash_message(const LspWorkspace& ws, const LspWorkspace& first);

}  // namespace zymc::lsp
