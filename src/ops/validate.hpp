// The validation report of a loaded workspace: reference problems, duplicate ids and the
// loader's own errors as one capped list of diagnostics, optionally for one file.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "json/json.hpp"
#include "ops/error.hpp"
#include "ops/index_context.hpp"
#include "refs/pages.hpp"
#include "workspace/loaded_workspace.hpp"

namespace zymc::ops {

inline constexpr std::uint64_t kMaxDiagnostics = 200;

// One problem found: a reference that does not resolve, a duplicate id or a loader error.
struct Diagnostic {
  std::optional<std::string> file;  // none for a loader error of no file
  std::optional<std::int64_t> line;
  std::string code;  // "ZYMC001", ...
  std::string message;
  std::string severity;
};

struct ValidationReport {
  refs::CappedList<Diagnostic> diagnostics;  // capped at kMaxDiagnostics
};

// `root` is the resolved workspace root against which a file filter is checked; the
// filter names a file as the workspace lists it in `files`. Reads the file system only to
// check the filter and changes nothing; a filter that names no file of the workspace is
// an "out-of-root" error.
Outcome<ValidationReport> validate_workspace(const std::filesystem::path& root,
                                             const workspace::LoadedWorkspace& workspace,
                                             std::optional<std::string_view> file);

// The same over a request's index context (its root and its loaded workspace).
Outcome<ValidationReport> validate_workspace(const IndexContext& context, std::optional<std::string_view> file);

}  // namespace zymc::ops
