// The index context of one request: a path argument resolved to its workspace (or the
// served --with composition), loaded in the full format and copied into a private
// in-memory index. Every read-side operation works on one such context.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <variant>

#include "db/index_db.hpp"
#include "json/json.hpp"
#include "ops/settings.hpp"
#include "workspace/loaded_workspace.hpp"

namespace zymc::ops {

// A workspace of more files than this is refused before anything is parsed.
inline constexpr std::uint64_t kReparseFileBound = 10000;

struct IndexContext {
  std::filesystem::path root;  // canonical root; empty for the served --with composition
  workspace::LoadedWorkspace workspace;
  db::IndexDb db;
  std::uint64_t file_count = 0;
};

// A context, or the error envelope that says why there is none.
using ContextOutcome = std::variant<IndexContext, Json>;

// Either the canonical target path or an "out-of-root" error envelope.
using ContainmentOutcome = std::variant<std::filesystem::path, Json>;

// Refuses a workspace over the file bound, then opens and fills a fresh index.
ContextOutcome build_index_context(std::filesystem::path root, workspace::LoadedWorkspace workspace);

// Resolves `path` (non-empty, trimmed) under the process-wide settings.
ContextOutcome load_index_context(std::string_view path);

// The same under an explicit set of settings.
ContextOutcome load_index_context(std::string_view path, const ServeSettings& settings);

// True when the canonical `target` lies at or below the canonical `root`, compared
// component by component. Relative paths count from the current directory.
ContainmentOutcome check_path_containment(const std::filesystem::path& root, const std::filesystem::path& target);

}  // namespace zymc::ops
