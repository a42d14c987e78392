// The rename plan: the text edits that renaming one object's id would take (its heading
// annotations and every reference to it, its fields or its descendants), computed without
// writing anything.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "json/json.hpp"
#include "ops/index_context.hpp"
#include "workspace/loaded_workspace.hpp"

namespace zymc::ops {

struct RenameEdit {
  std::string file;
  std::int64_t line = 0;
  std::string old_text;
  std::string new_text;
  std::string kind;  // "definition" or "reference"
};

Json rename_edit_json(const RenameEdit& edit);

// Nothing when `new_id` is acceptable, else the error envelope to answer with.
std::optional<Json> validate_new_id(std::string_view new_id);

// Replaces the first occurrence of `old_id` in `text` that stands as a whole id token
// (after the start, "#", ":" or "["; before the end, ".", ":", "]" or white space).
std::string replace_id_token(std::string_view text, std::string_view old_id, std::string_view new_id);

// Where a composed workspace keeps `file`: the length of its path prefix and the disk path.
std::optional<std::pair<std::size_t, std::filesystem::path>> composed_disk_path(std::string_view file,
                                                                                const workspace::WorkspaceInfo& info);

// The disk path of a workspace file, or nothing.
std::optional<std::filesystem::path> disk_path_of_file(const IndexContext& ctx, std::string_view file);

Json plan_rename(const IndexContext& ctx, std::string_view old_id, std::string_view new_id);

}  // namespace zymc::ops
