// Finding the ZYM.md workspaces inside the client's workspace folders, loading each into
// an LspWorkspace, and building the whole workspace index from the folder list.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "lsp/server.hpp"
#include "lsp/workspace_index.hpp"
#include "refs/parallel.hpp"

namespace zymc::lsp {

// Every workspace below one folder: each directory whose readme ("readme.zym.md" in any
// letter case) declares a __Workspace object, outer roots first. The walk honours the
// folder's ".zymcignore", lists entries in byte order and never enters a symbolic link, so
// it needs no depth bound. Writes "[LSP Debug]" lines; touches no server state. The loads
// run their parallel steps on `parallel` (null: the calling thread).
std::vector<LspWorkspace> discover_workspaces(const WorkspaceFolder& folder,
                                              const refs::ParallelFor* parallel = nullptr);

// Loads the workspace rooted at `root_uri`, found in the folder `folder_path`; absent when
// the root cannot be read or its loader finds no ZYM.md file.
std::optional<LspWorkspace> load_lsp_workspace(const std::string& root_uri, const std::filesystem::path& folder_path,
                                               const refs::ParallelFor* parallel = nullptr);

// Stable sort by the byte length of the path text, shortest first.
void sort_workspace_roots(std::vector<std::filesystem::path>& roots);

// Stores the folder list; with a list, builds a new index from every folder, tells the
// client what it found ("Found ZYMC workspace" per workspace, a warning per duplicated
// workspace id) and swaps the index in, with the editor's text of every open document in
// place of the disk's, and marks the SQLite copy stale.
void index_workspaces(LspServer& server, const WorkspaceFolders& folders);

}  // namespace zymc::lsp
