// The declarations of a readme as the loader reads them: the first object of kind
// "__Workspace" (whose id names the workspace) and the first of kind "__Namespace" (whose id
// names the namespace of the readme's directory). Root search reads a readme's workspace id
// through the same reader.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "json/json.hpp"

namespace zymc::workspace {

// The first object of the parsed file whose `__kind` is the text "__Workspace", or nullptr.
const Json* workspace_declaration(std::span<const Json> objects);

// The first object of the parsed file whose `__kind` is the text "__Namespace", or nullptr.
const Json* namespace_declaration(std::span<const Json> objects);

// The `__id` text of the workspace declared by the readme of `dir`, read by parsing the
// readme; nothing when it cannot be read or declares no workspace.
std::optional<std::string> declared_workspace_id(const std::filesystem::path& dir);

}  // namespace zymc::workspace
