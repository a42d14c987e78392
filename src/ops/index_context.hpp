// The index context of one request: a path argument resolved to its workspace (or the
// served --with composition), loaded in the full format and copied into a private
// in-memory index. Every read-side operation works on one such context.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string_view>
#include <variant>

#include "db/index_db.hpp"
#include "json/json.hpp"
#include "ops/error.hpp"
#include "ops/settings.hpp"
#include "workspace/loaded_workspace.hpp"

namespace zymc::ops {

class SearchTable;

// A workspace of more files than this is refused before anything is parsed.
inline constexpr std::uint64_t kReparseFileBound = 10000;

// The index of a context, opened when an operation first asks for it. It is either the
// context's own database or one lent by the workspace cache for the context's lifetime.
class ContextIndex {
 public:
  // What opening gives: the database to use, and whatever must live as long as it is used.
  struct Lease {
    db::IndexDb* db = nullptr;
    std::shared_ptr<void> hold;
  };
  using Open = std::function<Lease()>;

  explicit ContextIndex(db::IndexDb own);
  explicit ContextIndex(Open open) : open_(std::move(open)) {}

  // The database; the first call opens it. Throws std::runtime_error when it cannot be
  // filled.
  db::IndexDb& get();
  operator db::IndexDb&() { return get(); }  // NOLINT(google-explicit-constructor)
  sqlite3* handle() { return get().handle(); }
  db::AuthorizerLayer add_authorizer(db::Authorizer authorizer) { return get().add_authorizer(std::move(authorizer)); }

 private:
  Open open_;
  Lease lease_;
};

struct IndexContext {
  // Keeps what `workspace` refers to alive (and, for a kept workspace, unchanged) while the
  // context lives; released last.
  std::shared_ptr<const void> hold;
  std::filesystem::path root;  // canonical root; empty for the served --with composition
  const workspace::LoadedWorkspace& workspace;
  ContextIndex db;
  std::uint64_t file_count = 0;
  // The search table of `workspace`, kept with it; null when the search reads the objects.
  const SearchTable* search = nullptr;
};

// A context, or the error that says why there is none.
using ContextOutcome = std::variant<IndexContext, Error>;

// Either the canonical target path or an "out-of-root" error.
using ContainmentOutcome = std::variant<std::filesystem::path, Error>;

// Refuses a workspace over the file bound, then opens and fills a fresh index.
ContextOutcome build_index_context(std::filesystem::path root, workspace::LoadedWorkspace workspace);

// A fresh index filled with `objects`, or the "internal-error" that says why not.
std::variant<db::IndexDb, Error> build_index(std::span<const Json> objects);

// Resolves `path` (non-empty, trimmed) under the server's settings.
ContextOutcome load_index_context(std::string_view path, const ServeSettings& settings);

// True when the canonical `target` lies at or below the canonical `root`, compared
// component by component. Relative paths count from the current directory.
ContainmentOutcome check_path_containment(const std::filesystem::path& root, const std::filesystem::path& target);

}  // namespace zymc::ops
