// The validation error records that the workspace loader makes, and the linking of
// top-level dot ids to their parents.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "json/json.hpp"
#include "refs/duplicate_ids.hpp"
#include "refs/reference_scan.hpp"
#include "workspace/file_read.hpp"
#include "workspace/loaded_workspace.hpp"

namespace zymc::workspace {

WorkspaceError nested_workspace_error(std::string_view id, std::string_view nested_dir,
                                      std::string_view readme_path, std::uint32_t line);

// A `__Workspace` object found in a file other than a readme, whose heading is on `line`.
WorkspaceError misplaced_workspace_error(const Json& object, std::string_view file, std::uint32_t line);

// A top-level object whose own id holds a "." (its local id equals its id and it has no
// text `__parent`): it names as its parent the id up to its last ".".
struct DotIdChild {
  std::size_t index = 0;  // in the list it was found in
  std::string parent_id;
  bool linked = false;  // the parent was found and `__parent` set
};

// The dot-id children among `objects`, in order.
std::vector<DotIdChild> find_dot_id_children(std::span<const Json> objects);

// The ids that the dot-id links look for: the `__id` texts of every object of the
// workspace, viewed (the objects must outlive the set and keep their ids).
using IdSet = std::unordered_set<std::string_view>;
void add_ids(std::span<const Json> objects, IdSet& ids);

// Gives each child whose parent id is in `ids` a `__parent` "[[#parent]]" and marks it
// linked; every other child becomes a "broken_parent" error of `file` (the file of the
// objects), appended in order.
void link_dot_id_children(std::span<Json> objects, std::vector<DotIdChild>& children, const IdSet& ids,
                          std::string_view file, std::vector<WorkspaceError>& errors);

WorkspaceError duplicate_id_error(const refs::DuplicateIdIssue& issue);

WorkspaceError reference_issue_error(const refs::ReferenceIssue& issue);

// A ZYM.md file left out because its path is not UTF-8 text; `shown` is the path (below
// the loaded directory) with the invalid bytes replaced.
WorkspaceError invalid_file_name_error(std::string_view shown);

// A listed file that could not be loaded: its content is not UTF-8 text, or it cannot be
// read.
WorkspaceError unread_file_error(std::string_view file, const UnreadFile& why);

// Whether the record is one of the two above: a file left out of the load.
bool is_unloaded_file_error(const WorkspaceError& error);

// The record of one `__ParsingError` object of a file.
WorkspaceError parsing_error_record(std::string_view file, const Json& object);

}  // namespace zymc::workspace
