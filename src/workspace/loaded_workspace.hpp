// The records in which the workspace loader hands over a loaded workspace or a
// composition of workspaces.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/json.hpp"

namespace zymc::workspace {

// One workspace of a loaded result.
struct WorkspaceInfo {
  std::string id;
  std::string root;  // normalised root path
  std::string path;  // prefix of its file paths; empty for a single workspace
};

// One validation error found while loading.
struct WorkspaceError {
  std::string type;
  std::string message;
  std::optional<std::string> file;
  std::optional<std::uint32_t> line;  // 1-based; 0 for a parse error without a line
  std::optional<std::string> object_id;
  std::optional<std::string> field_name;
  std::optional<std::string> reference;
  std::vector<std::string> candidates;  // written only when not empty
  std::string severity = "error";
};

struct LoadedWorkspace {
  std::optional<std::string> root;  // absent for a composition of --with paths
  std::vector<WorkspaceInfo> workspaces;
  std::vector<std::string> files;  // relative, "/" separators, prefixed in a composition
  std::vector<Json> objects;
  std::vector<WorkspaceError> errors;
  std::optional<std::string> workspace_id;  // absent for a composition
};

enum class AbsentFields : std::uint8_t { Omit, WriteNull };

// The JSON map of an error with the keys "type", "message", "file", "line", "objectId",
// "fieldName", "reference", "candidates", "severity" in that order; absent optional
// fields (and empty candidates) are left out or written as null.
Json workspace_error_json(const WorkspaceError& error, AbsentFields absent);

}  // namespace zymc::workspace
