// Files that change outside the edit buffer: textDocument/didSave, and
// workspace/didChangeWatchedFiles from the client or from the server's own watch. A
// structural change (an ignore file, a ZYM.md file created or deleted, a readme changed)
// reads the workspaces again; any other re-reads the one file, then the SQLite copy is
// brought up to date and the client is told "zymc/workspaceUpdated".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "json/json.hpp"
#include "lsp/server.hpp"

namespace zymc::lsp {

// The protocol's FileChangeType.
inline constexpr std::uint64_t kFileCreated = 1;
inline constexpr std::uint64_t kFileChanged = 2;
inline constexpr std::uint64_t kFileDeleted = 3;

// "CREATED", "CHANGED", "DELETED", or "FileChangeType(n)".
std::string change_type_name(std::uint64_t type);

// A URI path (as written) that names a ".zymcignore" file, at any depth.
bool is_ignore_file_path(std::string_view path);

// Whether a change of the URI path, of that type, asks for a rescan: any ignore file; a
// ".zym.md" file (case-sensitive) created or deleted, or a readme (any case) changed.
bool is_structural_change(std::string_view path, std::uint64_t type);

void did_save(LspServer& server, const Json& params);
void did_change_watched_files(LspServer& server, const Json& params);

}  // namespace zymc::lsp
