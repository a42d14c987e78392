// Which files of the loaded workspaces a search or a check has to look at: those that define
// an id, those whose references may be resolved through an id, and the ids below an id.
// Read from the workspace index alone; the caller holds its lock.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "lsp/workspace_index.hpp"

namespace zymc::lsp {

using FileSet = std::set<std::string>;  // canonical file URIs

// The files holding an object whose `__id` or `__local_id` is one of `ids`.
void add_files_defining(const LspWorkspaceIndex& index, const std::set<std::string>& ids, FileSet& out);

// The files with a reference that may be resolved through one of `ids`, or, when `below` is
// given, through an id that starts with `below` followed by ".".
void add_files_referring(const LspWorkspaceIndex& index, const std::set<std::string>& ids,
                         std::optional<std::string_view> below, FileSet& out);

// The ids of the index that start with `id` followed by "." (its descendants), and the
// `__local_id`s of the objects bearing `id` or one of those.
void add_ids_below(const LspWorkspaceIndex& index, std::string_view id, std::set<std::string>& ids,
                   std::set<std::string>& local_ids);

// The `__local_id`s of the objects bearing `id`.
void add_local_ids_of(const LspWorkspaceIndex& index, std::string_view id, std::set<std::string>& local_ids);

// The files holding an object whose `__id` ends with "." followed by `id`.
void add_files_with_id_suffix(const LspWorkspaceIndex& index, std::string_view id, FileSet& out);

}  // namespace zymc::lsp
