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
// it needs no depth bound. A root whose path below the folder is not UTF-8 text cannot be
// named in the index: it is left out, with a warning line. Writes "[LSP Debug]" lines; touches no server state. The loads
// run their parallel steps on `parallel` (null: the calling thread).
std::vector<LspWorkspace> discover_workspaces(const WorkspaceFolder& folder,
                                              const refs::ParallelFor* parallel = nullptr);

// Loads the workspace rooted at `root_uri`, found in the folder `folder_path`; absent when
// the root cannot be read or its loader finds no ZYM.md file.
std::optional<LspWorkspace> load_lsp_workspace(const std::string& root_uri, const std::filesystem::path& folder_path,
                                               const refs::ParallelFor* parallel = nullptr);

// True when the path is its own canonical form: it exists and no link or "." / ".."
// component leads to it.
bool is_real_path(const std::filesystem::path& path);

// Keeps one workspace per real root directory, in their order: of the workspaces whose
// roots are one directory (a folder and a link to it, or a folder inside another), the
// first given by its real path, else the first. Says which were dropped in "[LSP Debug]"
// lines.
std::vector<LspWorkspace> one_per_directory(std::vector<LspWorkspace> workspaces);

// Stable sort by the byte length of the path text, shortest first.
void sort_workspace_roots(std::vector<std::filesystem::path>& roots);

// Stores the folder list; with a list, builds a new index from every folder (one workspace
// per real directory, as `one_per_directory` keeps them), tells the client what it found ("Found ZYMC workspace" per workspace, a warning per duplicated
// workspace id) and swaps the index in, with the editor's text of every open document in
// place of the disk's, and marks the SQLite copy stale.
void index_workspaces(LspServer& server, const WorkspaceFolders& folders);

}  // namespace zymc::lsp
