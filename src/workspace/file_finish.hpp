// Finishing the objects of one workspace file: what the loader does to a file's objects as
// parsed once the rest of the workspace has decided its workspace id, its namespace and
// its block ids.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "json/json.hpp"
#include "workspace/block_ids.hpp"

namespace zymc::workspace {

// The namespace of a file: the namespace id and the directory whose readme declares it.
struct NamespaceOf {
  std::string id;
  std::string dir;
  bool operator==(const NamespaceOf&) const = default;
};

// What the rest of a workspace decides about one file's objects. Two files finished with
// equal inputs from equal objects give equal results.
struct FileFinishInputs {
  std::optional<std::string> workspace_id;  // declared by a readme; absent for an implicit one
  std::optional<NamespaceOf> ns;
  IdRemapTable block_ids;
  bool operator==(const FileFinishInputs&) const = default;
};

// The objects of a file as parsed (full format), finished for its workspace: parse errors
// dropped (they are reported from the objects as parsed), and so is a workspace declaration
// outside a readme; block ids remapped; `__file` set to the relative path and `__line` to
// the parser's line (or the heading line found in `headings`); `__workspace` and
// `__namespace` set by kind (a workspace declaration gets neither, a namespace declaration
// only `__workspace`). Keys already present keep their place; new keys go last. With
// `kept`, the positions in `objects` of the objects kept are appended to it, in order.
// Without `file_key`, `__file` is left out: a caller that keeps the file once for all its
// objects spares a copy of the path in each.
std::vector<Json> finish_file_objects(std::vector<Json> objects, std::string_view relative_path, bool is_readme,
                                      const HeadingLines& headings, const FileFinishInputs& inputs,
                                      std::vector<std::uint32_t>* kept = nullptr, bool file_key = true);

// The changes that `add_implicit_workspace_key` made to a list of objects.
struct ImplicitWorkspaceKeys {
  std::vector<std::pair<std::size_t, Json>> replaced;  // (index, the value it replaced)
};

// Sets `__workspace` to `name` on every map that is not a workspace declaration (a new key
// goes last) and says what it replaced, so that `remove_implicit_workspace_key` can undo it.
ImplicitWorkspaceKeys add_implicit_workspace_key(std::span<Json> objects, const std::string& name);
void remove_implicit_workspace_key(std::span<Json> objects, ImplicitWorkspaceKeys& added);

}  // namespace zymc::workspace
