// The rename plan: the text edits that renaming one object's id would take (its heading
// annotations and every reference to it, its fields or its descendants), computed without
// writing anything.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "json/json.hpp"
#include "ops/error.hpp"
#include "ops/index_context.hpp"
#include "refs/pages.hpp"
#include "refs/resolve.hpp"
#include "workspace/loaded_workspace.hpp"

namespace zymc::ops {

struct RenameEdit {
  std::string file;
  std::int64_t line = 0;
  std::string old_text;
  std::string new_text;
  std::string kind;  // "definition" or "reference"
  // The UTF-16 column on its line at which `old_text` starts, when known: a reference's
  // recorded start column, or where a definition's annotation was found.
  std::optional<std::uint32_t> column;
};

struct RenamePlan {
  std::string old_id;  // as given
  std::string new_id;
  refs::CappedList<RenameEdit> edits;  // sorted, capped at 200
};

// The order of a plan's edits: by file (byte order), then line, then old text (byte
// order); stable, so edits equal in all three keep their order.
void sort_rename_edits(std::vector<RenameEdit>& edits);

// The text of the 1-based line `line` of the file `file` (a definition's `__file`), or
// nothing when it cannot be had.
using DefinitionLineReader = std::function<std::optional<std::string>(std::string_view file, std::int64_t line)>;

// The edits of renaming the object whose `__id` is `target` (found by the caller, named
// `old_id` by the user) to `new_id`, over `objects` and the resolver index built on them,
// in object order and unsorted: a definition edit per object bearing the id (its heading
// annotation, read through `read_line`, or the bracketed ids when the line lacks it) and
// a reference edit per reference that resolves to the object or to a descendant and whose
// text changes.
std::vector<RenameEdit> collect_rename_edits(std::span<const Json> objects, const refs::ResolverIndex& index,
                                             std::string_view target, std::string_view old_id,
                                             std::string_view new_id, const DefinitionLineReader& read_line);

// Nothing when `new_id` is acceptable, else the error to answer with.
std::optional<Error> validate_new_id(std::string_view new_id);

// Replaces the first occurrence of `old_id` in `text` that stands as a whole id token
// (after the start, "#", ":" or "["; before the end, ".", ":", "]" or white space).
std::string replace_id_token(std::string_view text, std::string_view old_id, std::string_view new_id);

// Where a composed workspace keeps `file`: the length of its path prefix and the disk path.
std::optional<std::pair<std::size_t, std::filesystem::path>> composed_disk_path(std::string_view file,
                                                                                const workspace::WorkspaceInfo& info);

// The disk path of a workspace file, or nothing.
std::optional<std::filesystem::path> disk_path_of_file(const IndexContext& ctx, std::string_view file);

// `force_root`, when set, bounds the files read for the definitions' lines as well.
Outcome<RenamePlan> plan_rename(const IndexContext& ctx, std::string_view old_id, std::string_view new_id,
                                const std::optional<std::filesystem::path>& force_root = std::nullopt);

}  // namespace zymc::ops
