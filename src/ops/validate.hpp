// The validation report of a loaded workspace: reference problems, duplicate ids and the
// loader's own errors as one capped list of diagnostics, optionally for one file.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "json/json.hpp"
#include "ops/index_context.hpp"
#include "workspace/loaded_workspace.hpp"

namespace zymc::ops {

inline constexpr std::uint64_t kMaxDiagnostics = 200;

struct ValidationOutcome {
  bool success = false;
  Json envelope;  // the success envelope of the report, or an "out-of-root" error envelope
};

// `root` is the resolved workspace root against which a file filter is checked; the
// filter names a file as the workspace lists it in `files`. Reads the file system only to
// check the filter and changes nothing.
ValidationOutcome validate_workspace(const std::filesystem::path& root, const workspace::LoadedWorkspace& workspace,
                                     std::optional<std::string_view> file);

// The same over a request's index context (its root and its loaded workspace).
ValidationOutcome validate_workspace(const IndexContext& context, std::optional<std::string_view> file);

}  // namespace zymc::ops
