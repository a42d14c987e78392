/*
 * Turns a path argument into a loaded workspace with an index over its objects, or into a typed
 * error. load_index_context checks the path against the force root, then either hands over to the
 * served composition or searches for a root, lists its files and applies the file bound before
 * loading. With a workspace cache the context comes from the cache, which receives a key, a
 * listing state and a load callback; without one, build_index_context fills a fresh database.
 * check_path_containment guards both routes and compares canonical paths.
 */
#include "ops/index_context.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "db/sync.hpp"
#include "ops/log.hpp"
#include "ops/workspace_cache.hpp"
#include "workspace/listing.hpp"
#include "workspace/listing_state.hpp"
#include "workspace/loaders.hpp"
#include "workspace/paths.hpp"
#include "workspace/root_search.hpp"

namespace zymc::ops {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kResolution = "resolution";
constexpr std::string_view kSecurity = "security-rejection";

std::string quoted(const fs::path& p) { return p.string(); }

// Canonicalising needs an existing path and resolves links and dot segments. error_text is written
// only on failure, so a caller may reuse one string for several calls.
std::optional<fs::path> canonical_of(const fs::path& p, std::string& error_text) {
  std::error_code ec;
  // An empty path stands for the current directory.
  fs::path c = fs::canonical(p.empty() ? fs::path(".") : p, ec);
  if (ec) {
    error_text = ec.message();
    return std::nullopt;
  }
  return c;
}

// The force root in canonical form, when one is set and can be canonicalised.
std::optional<fs::path> canonical_force_root(const ServeSettings& settings) {
  if (!settings.force_root) return std::nullopt;
  std::string ignored;
  return canonical_of(*settings.force_root, ignored);
}

// Logs the refusal and builds the error in one place, for both the listing checks and the loaded
// workspace. The root is empty for a served composition, which has no single root.
Error bound_exceeded(const fs::path& root, std::uint64_t files) {
  core_log("warning", kResolution,
           "reparse bound exceeded: " + std::to_string(files) + " files > " + std::to_string(kReparseFileBound) +
               " limit at '" + quoted(root) + "'");
  return Error{ErrorCode::ReparseBoundExceeded, "workspace at '" + quoted(root) + "' contains " +
                                                    std::to_string(files) + " files, exceeding the " +
                                                    std::to_string(kReparseFileBound) + " file reparse bound"};
}

void log_found_root(const workspace::FoundRoot& found) {
  switch (found.how) {
    case workspace::RootFound::Self:
      core_log("info", kResolution, "resolved root (self): '" + quoted(found.root) + "'");
      break;
    case workspace::RootFound::Down:
      core_log("info", kResolution, "resolved root (down): '" + quoted(found.root) + "'");
      break;
    case workspace::RootFound::DownComposing:
      core_log("info", kResolution,
               "resolved root (down, composing " + std::to_string(found.composed) + " workspaces): '" +
                   quoted(found.root) + "'");
      break;
    case workspace::RootFound::Up:
      core_log("info", kResolution, "resolved root (up): '" + quoted(found.root) + "'");
      break;
  }
}

// The "ambiguous" error of workspaces below `dir` that declare one id twice; it lists them
// as candidates for the path.
Error ambiguous_roots(const fs::path& dir, const workspace::AmbiguousRoots& ambiguous) {
  const std::string n = std::to_string(ambiguous.candidates.size());
  core_log("info", kResolution,
           "ambiguous: " + n + " workspaces under '" + quoted(dir) + "' share id '" + ambiguous.id + "'");
  Error error{ErrorCode::Ambiguous, "path '" + quoted(dir) + "' contains " + n +
                                        " workspaces that cannot be composed: id '" + ambiguous.id +
                                        "' is declared more than once; re-call with one of `candidates` as `path`"};
  // Callers get the full list, so that any one of the paths can be sent back as the new path
  // argument.
  for (const fs::path& c : ambiguous.candidates) error.candidates.push_back(quoted(c));
  return error;
}

// Serves a request from the --with workspaces. The refusals come in a fixed order: outside the
// served roots, over the file bound, then paths that do not resolve. Only after these are the
// listed roots composed.
ContextOutcome load_served_composition(std::string_view path, const std::vector<std::string>& with_paths,
                                       WorkspaceCache* cache, const workspace::LoadOptions& options) {
  const fs::path target{std::string(path)};

  // Containment is decided on the served roots before anything is composed, so a path
  // outside them costs no loading. When a --with path no longer names one workspace, the
  // refusal below says why.
  workspace::WithRoots found = workspace::find_with_roots(with_paths);
  std::vector<workspace::RootListing> listings;
  // Equal sizes mean that no --with path was left without a root, so the roots can decide
  // containment. Otherwise listings stays empty and the refusal below ends the call.
  if (found.roots.size() == with_paths.size()) {
    bool inside = false;
    for (const fs::path& r : found.roots) {
      // Lying inside one of the roots is enough, so the loop stops at the first that contains the
      // target.
      if (std::holds_alternative<fs::path>(check_path_containment(r, target))) {
        inside = true;
        break;
      }
    }
    if (!inside) {
      return Error{ErrorCode::OutOfRoot,
                   "path '" + std::string(path) + "' is not inside any workspace this server was started with (-w)"};
    }
    std::uint64_t files = 0;
    for (const fs::path& r : found.roots) {
      listings.push_back(workspace::list_workspace_root(r, cache != nullptr));
      files += listings.back().files.files.size();
    }
    // The bound applies to the sum: two roots of 6000 and 5000 files give 11000 and are refused,
    // though each alone would pass.
    if (files > kReparseFileBound) return bound_exceeded(fs::path(), files);
  }
  if (found.refusal) return Error{ErrorCode::NotResolved, *found.refusal};

  // Shared by both routes below: the cache receives it as its load callback and passes its own
  // options, while the uncached route calls it directly. It reads listings by reference, so that
  // vector must outlive the calls.
  auto compose = [&](const workspace::LoadOptions& load_options) -> std::variant<workspace::LoadedWorkspace, Error> {
    auto composed = workspace::compose_listed_roots(listings, load_options);
    if (auto* message = std::get_if<std::string>(&composed)) {
      return Error{ErrorCode::NotResolved, *message};
    }
    return std::get<workspace::LoadedWorkspace>(std::move(composed));
  };
  if (cache != nullptr) {
    // The key joins the roots by newlines in the order found, as in "with", "/a", "/b". The
    // leading word keeps it apart from the "dir" keys of single directories, and a different order
    // of roots makes a different key.
    std::string key = "with";
    for (const fs::path& r : found.roots) key += "\n" + r.native();
    return cache->context(
        {std::move(key), fs::path(), workspace::listing_state(listings, options.parallel), compose, nullptr,
         options.parallel});
  }
  auto composed = compose(options);
  if (auto* failed = std::get_if<Error>(&composed)) return std::move(*failed);
  // The empty root marks a composition in the resulting context.
  return build_index_context(fs::path(), std::get<workspace::LoadedWorkspace>(std::move(composed)));
}

}  // namespace

// Both sides are made canonical first, so a link or ".." in the target is judged by where it
// leads. A target that does not exist is refused like one outside. The system's reason goes to the
// log only; the caller gets a general message.
ContainmentOutcome check_path_containment(const fs::path& root, const fs::path& target) {
  std::string error_text;
  auto canonical_root = canonical_of(root, error_text);
  if (!canonical_root) {
    core_log("SECURITY", kSecurity, "INV-1 denial: cannot canonicalize root '" + quoted(root) + "': " + error_text);
    return Error{ErrorCode::OutOfRoot, "path containment check failed: root not accessible"};
  }
  auto canonical_target = canonical_of(target, error_text);
  if (!canonical_target) {
    core_log("SECURITY", kSecurity, "INV-1 denial: cannot canonicalize target '" + quoted(target) + "': " + error_text);
    return Error{ErrorCode::OutOfRoot, "path containment check failed: target not accessible"};
  }
  // The canonical form is returned, so the caller need not resolve the path again. By components,
  // /work/ab does not lie under /work/a.
  if (workspace::path_starts_with(*canonical_target, *canonical_root)) return *canonical_target;
  core_log("SECURITY", kSecurity,
           "INV-1 denial: '" + quoted(*canonical_target) + "' escapes root '" + quoted(*canonical_root) + "'");
  return Error{ErrorCode::OutOfRoot, "path '" + quoted(target) + "' is outside workspace root '" + quoted(root) + "'"};
}

// Wraps an owned database as a lease that holds itself: the raw pointer and the shared owner refer
// to one heap object, so moving the ContextIndex keeps the pointer valid. open_ stays empty and is
// not called, since the lease already has a database.
ContextIndex::ContextIndex(db::IndexDb own) {
  auto db = std::make_shared<db::IndexDb>(std::move(own));
  lease_ = {db.get(), db};
}

db::IndexDb& ContextIndex::get() {
  // The lease is stored, so later calls use the same database and its hold lives as long as this
  // object.
  if (lease_.db == nullptr) lease_ = open_();
  return *lease_.db;
}

std::variant<db::IndexDb, Error> build_index(std::span<const Json> objects) {
  auto opened = db::open_index_db();
  if (!opened) {
    return Error{ErrorCode::InternalError, "failed to create in-memory database: " + opened.error().message};
  }
  db::IndexDb index = std::move(opened).value();
  // A failed sync drops the half-filled database with this scope; only a completely filled one is
  // returned.
  if (auto synced = db::sync_objects(index, objects); !synced) {
    return Error{ErrorCode::InternalError, "failed to sync objects to database: " + synced.error().message};
  }
  return index;
}

// The bound is tested again on the loaded file count, before a database is opened. This also
// covers callers that did no listing first.
ContextOutcome build_index_context(fs::path root, workspace::LoadedWorkspace workspace) {
  const std::uint64_t file_count = workspace.files.size();
  if (file_count > kReparseFileBound) return bound_exceeded(root, file_count);

  auto built = build_index(workspace.objects);
  if (auto* failed = std::get_if<Error>(&built)) return std::move(*failed);
  core_log("info", kResolution,
           "index built: " + std::to_string(file_count) + " files, " + std::to_string(workspace.objects.size()) +
               " objects at '" + quoted(root) + "'");
  // The workspace moves to the heap because the context refers to it by reference. ws is bound
  // before held is moved away; moving the shared pointer does not move the workspace, so the
  // reference stays good for as long as the context holds it.
  auto held = std::make_shared<const workspace::LoadedWorkspace>(std::move(workspace));
  const workspace::LoadedWorkspace& ws = *held;
  return IndexContext{std::move(held), std::move(root), ws, ContextIndex(std::get<db::IndexDb>(std::move(built))),
                      file_count};
}

ContextOutcome load_index_context(std::string_view path, const ServeSettings& settings) {
  const std::string shown(path);
  const fs::path given{shown};

  // 1. The path itself must lie inside the force root.
  if (settings.force_root) {
    auto contained = check_path_containment(*settings.force_root, given);
    if (auto* refused = std::get_if<Error>(&contained)) return std::move(*refused);
  }
  const std::optional<fs::path> force_canon = canonical_force_root(settings);

  // 2. A server started with --with serves exactly those workspaces.
  workspace::LoadOptions options(parser::OutputFormat::Full);
  options.parallel = settings.parallel;
  if (settings.served_with_paths) {
    return load_served_composition(path, *settings.served_with_paths, settings.workspace_cache, options);
  }

  // 3-4. The start directory: a file stands for its directory (a bare name for the
  // current one).
  fs::path start = given;
  std::error_code ec;
  const fs::file_status st = fs::status(given, ec);
  // Only an existing non-directory is replaced by its parent: "notes/a.txt" gives "notes" and
  // "a.txt" gives ".". A missing path stays as it is and fails at canonical_of below.
  if (!ec && fs::exists(st) && !fs::is_directory(st)) {
    start = given.parent_path();
    if (start.empty()) start = ".";
  }
  std::string error_text;
  auto canonical_start = canonical_of(start, error_text);
  if (!canonical_start) {
    core_log("warning", kResolution, "cannot canonicalize '" + shown + "': " + error_text);
    return Error{ErrorCode::NotResolved, "path does not exist or is not accessible: " + shown};
  }
  const fs::path d = *canonical_start;

  // 5-7. The root: the directory itself, a workspace below it, or one above it.
  fs::path root;
  workspace::RootSearchOutcome searched = workspace::search_workspace_root(d, force_canon);
  if (const auto* ambiguous = std::get_if<workspace::AmbiguousRoots>(&searched)) {
    return ambiguous_roots(d, *ambiguous);
  }
  if (std::holds_alternative<workspace::NoRoot>(searched)) {
    return Error{ErrorCode::NotResolved, "no workspace found at '" + shown + "', within " +
                                             std::to_string(workspace::kDownSearchLevels) +
                                             " levels below it, or in any ancestor"};
  }
  const auto& found = std::get<workspace::FoundRoot>(searched);
  root = found.root;
  log_found_root(found);

  // 8. The root, too, must lie inside the force root.
  if (settings.force_root) {
    // The first check covered the path as given; the search may have settled on another directory,
    // so its result is checked on its own.
    auto contained = check_path_containment(*settings.force_root, root);
    if (auto* refused = std::get_if<Error>(&contained)) return std::move(*refused);
  }
  // 9. Canonical root.
  auto canonical_root = canonical_of(root, error_text);
  if (!canonical_root) {
    return Error{ErrorCode::NotResolved, "cannot access root '" + quoted(root) + "': " + error_text};
  }
  // The file bound is applied to the listing, before any file is read or parsed; the load
  // then reads the listed files.
  // A server that keeps workspaces has the files stamped as they are listed.
  const workspace::DirListing listing =
      workspace::list_workspace_dir(*canonical_root, settings.workspace_cache != nullptr);
  const std::uint64_t listed = listing.file_count();
  if (listed > kReparseFileBound) return bound_exceeded(*canonical_root, listed);

  // 10-11. Load and index; a server that keeps workspaces loads only what changed.
  if (settings.workspace_cache != nullptr) {
    // Only the two shapes with a single root pass that root's listing to the cache; the others
    // pass null. front() relies on these shapes having a root.
    const bool one_root =
        listing.shape == workspace::DirListing::Shape::Root || listing.shape == workspace::DirListing::Shape::Implicit;
    // The callback and the root pointer refer into listing, which stays alive until this function
    // returns.
    auto load = [&](const workspace::LoadOptions& load_options) -> std::variant<workspace::LoadedWorkspace, Error> {
      return workspace::load_listed_dir(listing, load_options);
    };
    return settings.workspace_cache->context({"dir\n" + canonical_root->native(), *canonical_root,
                                              workspace::listing_state(listing, settings.parallel), load,
                                              one_root ? &listing.roots.front() : nullptr, settings.parallel});
  }
  workspace::LoadedWorkspace loaded = workspace::load_listed_dir(listing, options);
  return build_index_context(*canonical_root, std::move(loaded));
}

}  // namespace zymc::ops
