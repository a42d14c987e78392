// The validation error records that the workspace loader makes, and the linking of
// top-level dot ids to their parents.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "json/json.hpp"
#include "refs/duplicate_ids.hpp"
#include "refs/object_keys.hpp"
#include "refs/reference_scan.hpp"
#include "workspace/loaded_workspace.hpp"

namespace zymc::workspace {

WorkspaceError nested_workspace_error(std::string_view id, std::string_view nested_dir,
                                      std::string_view readme_path, std::uint32_t line);

// A `__Workspace` object found in a file other than a readme, whose heading is on `line`.
WorkspaceError misplaced_workspace_error(const Json& object, std::string_view file, std::uint32_t line);

// Gives every top-level object whose id holds a "." a `__parent` naming the id up to its
// last "."; a parent that no object bears becomes a "broken_parent" error. `keys` are the
// keys of every object (`refs::read_system_keys_all`); those of the objects that gain a
// `__parent` are read again.
void link_dot_id_parents(std::vector<Json>& objects, std::vector<refs::SystemKeys>& keys,
                         std::vector<WorkspaceError>& errors);

WorkspaceError duplicate_id_error(const refs::DuplicateIdIssue& issue);

WorkspaceError reference_issue_error(const refs::ReferenceIssue& issue);

// The record of one `__ParsingError` object of a file.
WorkspaceError parsing_error_record(std::string_view file, const Json& object);

}  // namespace zymc::workspace
