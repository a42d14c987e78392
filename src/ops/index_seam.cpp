/*
 * Resolves a path to a workspace, loads it and copies its objects into a fresh in-memory database,
 * or returns a JSON error envelope. load_index_context checks the force root, hands over to the
 * served composition if there is one, and otherwise looks for a root at the path, below it and
 * above it, in that order. The chosen root is checked and its files are counted before the load,
 * so an oversized workspace is refused early. build_index_context then takes over the loaded
 * workspace. Results travel as variants, in which a Json value means the error that ends the
 * request.
 */
#include "ops/index_seam.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "db/sync.hpp"
#include "ops/log.hpp"
#include "refs/envelope.hpp"
#include "unicode/unicode.hpp"
#include "workspace/ignore.hpp"
#include "workspace/loaders.hpp"
#include "workspace/paths.hpp"
#include "workspace/roots.hpp"
#include "workspace/walk.hpp"

namespace zymc::ops {

namespace fs = std::filesystem;
using workspace::WalkAction;
using workspace::WalkEntry;

namespace {

constexpr std::string_view kResolution = "resolution";
constexpr std::string_view kSecurity = "security-rejection";

std::string quoted(const fs::path& p) { return p.string(); }

// Fails for a path that does not exist, since canonicalising resolves it on disk. error_text is
// touched only on failure and then carries the system's reason.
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

// A file may be read when no force root is set, or when its canonical form lies inside it.
bool readable_under(const fs::path& file, const std::optional<fs::path>& force_canon) {
  if (!force_canon) return true;
  std::string ignored;
  // Judging the canonical form means that a link lying inside the force root but leading out of it
  // is refused. A file that is missing or cannot be resolved is refused too.
  auto c = canonical_of(file, ignored);
  return c && workspace::path_starts_with(*c, *force_canon);
}

// Tells whether a directory is a workspace root without going past the force root: when its readme
// is missing or resolves outside, the answer is no and is_workspace_root is not called.
bool guarded_is_workspace_root(const fs::path& dir, const std::optional<fs::path>& force_canon) {
  const fs::path readme = dir / workspace::kReadmeName;
  if (force_canon && !readable_under(readme, force_canon)) return false;
  return workspace::is_workspace_root(dir);
}

// The id of the first "[[id: __Workspace]]" annotation of the directory's readme.
std::optional<std::string> declared_workspace_id(const fs::path& dir, const std::optional<fs::path>& force_canon) {
  const fs::path readme = dir / workspace::kReadmeName;
  if (!readable_under(readme, force_canon)) return std::nullopt;
  auto text = workspace::read_utf8_file(readme);
  if (!text) return std::nullopt;
  std::string_view rest(*text);
  while (!rest.empty()) {
    // On the last line nl is npos, so substr takes the whole remainder and rest becomes empty,
    // which ends the loop.
    const std::size_t nl = rest.find('\n');
    std::string_view line = rest.substr(0, nl);
    rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
    // Lines ending in CR LF keep their CR after the split at the newline; it is dropped here.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Only the first "[[" of a line is looked at, with the first "]]" after it; a line without a
    // full pair is skipped.
    const std::size_t open = line.find("[[");
    if (open == std::string_view::npos) continue;
    const std::size_t close = line.find("]]", open + 2);
    if (close == std::string_view::npos) continue;
    const std::string_view annotation = line.substr(open + 2, close - open - 2);
    const std::size_t colon = annotation.find(':');
    if (colon == std::string_view::npos) continue;
    // The annotation splits at its first colon. "[[docs: __Workspace]]" gives "docs", while
    // "[[a:b: __Workspace]]" leaves "b: __Workspace" on the right and does not match.
    if (unicode::trim(annotation.substr(colon + 1)) == "__Workspace") {
      return std::string(unicode::trim(annotation.substr(0, colon)));
    }
  }
  return std::nullopt;
}

// The directories of `found` that lie inside no directory kept before them.
std::vector<fs::path> top_most(const std::vector<fs::path>& found) {
  std::vector<fs::path> kept;
  for (const fs::path& f : found) {
    bool inside = false;
    for (const fs::path& k : kept) inside = inside || workspace::path_starts_with(f, k);
    if (!inside) kept.push_back(f);
  }
  return kept;
}

// Logs the refusal and builds its envelope, for counts taken before loading and for the loaded
// workspace alike. A composition passes an empty root.
Json bound_exceeded(const fs::path& root, std::uint64_t files) {
  core_log("warning", kResolution,
           "reparse bound exceeded: " + std::to_string(files) + " files > " + std::to_string(kReparseFileBound) +
               " limit at '" + quoted(root) + "'");
  return refs::error_envelope(refs::ErrorCode::ReparseBoundExceeded,
                              "workspace at '" + quoted(root) + "' contains " + std::to_string(files) +
                                  " files, exceeding the " + std::to_string(kReparseFileBound) + " file reparse bound");
}

// Files of one workspace root: its ignore rules apply, nested workspaces are left out, and
// links that lead out of the root are not counted (the loader skips them).
std::uint64_t count_root_files(const fs::path& root) {
  const workspace::IgnoreRules rules = workspace::load_ignore_rules(root);
  // Nested workspaces are looked for at any depth, to match the unlimited walk below.
  const std::vector<fs::path> nested = workspace::find_nested_workspaces(root, workspace::kNoDepthLimit);
  // Link targets are compared with the canonical root, while ignore rules and nested paths are
  // matched against the root as given.
  const fs::path canonical_root = workspace::canonical_or_same(root);
  std::uint64_t count = 0;
  workspace::walk_tree(root, workspace::kNoDepthLimit, [&](const WalkEntry& e) {
    // The root itself is passed over before the ignore test, so a rule cannot exclude the whole
    // tree.
    if (e.depth == 0) return WalkAction::Continue;
    if (workspace::is_ignored(e.path, root, rules, e.is_dir)) return WalkAction::SkipDirectory;
    for (const fs::path& n : nested) {
      if (workspace::path_starts_with(e.path, n)) return WalkAction::SkipDirectory;
    }
    if (!workspace::is_zym_file_path(e.path)) return WalkAction::Continue;
    if (workspace::link_leaves_root(e, canonical_root)) return WalkAction::Continue;
    ++count;
    return WalkAction::Continue;
  });
  return count;
}

// The roots a --with argument stands for: the path itself when it is a root, else the one
// outermost workspace within five levels below it; nothing when there is not exactly one.
std::optional<fs::path> with_root(const std::string& arg) {
  const fs::path p(arg);
  std::error_code ec;
  // A status error counts as a missing path here, because exists() is false for an unknown status.
  if (!fs::exists(fs::status(p, ec))) return std::nullopt;
  // A path that is itself a root wins at once, whatever workspaces lie below it.
  if (workspace::is_workspace_root(p)) return p;
  const std::vector<fs::path> outer = top_most(workspace::find_nested_workspaces(p, workspace::kWorkspaceSearchDepth));
  // None and several are treated alike: neither names one workspace.
  if (outer.size() != 1) return std::nullopt;
  return outer.front();
}

// Serves a request from the --with workspaces. When a root can be found for each argument,
// containment and the file bound are settled before composing; otherwise composing comes first and
// containment is checked on its result.
ContextOutcome load_served_composition(std::string_view path, const std::vector<std::string>& with_paths) {
  const fs::path target{std::string(path)};

  // Containment is decided on the served roots before anything is composed, so a path
  // outside them costs no loading. When a --with path no longer names one workspace, the
  // composition below reports why.
  std::vector<fs::path> roots;
  bool all_found = true;
  for (const std::string& arg : with_paths) {
    auto r = with_root(arg);
    if (!r) {
      all_found = false;
      // After the first failure the partial list in roots is no longer used; all_found sends
      // control past the early checks.
      break;
    }
    roots.push_back(*r);
  }
  if (all_found) {
    bool inside = false;
    for (const fs::path& r : roots) {
      // One containing root is enough, so the search stops there.
      if (std::holds_alternative<fs::path>(check_path_containment(r, target))) {
        inside = true;
        break;
      }
    }
    if (!inside) {
      return refs::error_envelope(
          refs::ErrorCode::OutOfRoot,
          "path '" + std::string(path) + "' is not inside any workspace this server was started with (-w)");
    }
    std::uint64_t files = 0;
    // The bound applies to the sum over the roots: 6000 and 5000 files make 11000, which is
    // refused although each root alone would pass.
    for (const fs::path& r : roots) files += count_root_files(r);
    if (files > kReparseFileBound) return bound_exceeded(fs::path(), files);
  }

  // Composition receives the original arguments, not the roots worked out above, and resolves them
  // itself; a string result is its error message.
  auto composed = workspace::compose_with_paths(with_paths, parser::OutputFormat::Full);
  if (auto* message = std::get_if<std::string>(&composed)) {
    return refs::error_envelope(refs::ErrorCode::NotResolved, *message);
  }
  ContextOutcome built = build_index_context(fs::path(), std::move(std::get<workspace::LoadedWorkspace>(composed)));
  // An error envelope is passed on as it is, and a context whose roots were checked above needs no
  // second check.
  if (std::holds_alternative<Json>(built) || all_found) return built;

  // The roots could not be worked out beforehand: check against the composed ones.
  const IndexContext& ctx = std::get<IndexContext>(built);
  // The workspace list of the composed result supplies the roots that could not be found earlier.
  // The target must lie inside at least one of them, or the finished context is dropped and an
  // error returned.
  for (const workspace::WorkspaceInfo& info : ctx.workspace.workspaces) {
    if (std::holds_alternative<fs::path>(check_path_containment(fs::path(info.root), target))) return built;
  }
  return refs::error_envelope(
      refs::ErrorCode::OutOfRoot,
      "path '" + std::string(path) + "' is not inside any workspace this server was started with (-w)");
}

}  // namespace

// Counts files for three layouts: a directory that is itself a root, a directory without any root
// below it, which is counted as if it were one, and a directory holding several roots along with
// loose files.
std::uint64_t count_workspace_files(const fs::path& dir) {
  const workspace::IgnoreRules rules = workspace::load_ignore_rules(dir);
  const fs::path canonical_dir = workspace::canonical_or_same(dir);
  const fs::path own_readme = dir / workspace::kReadmeName;
  std::error_code ec;
  // The directory's own ignore rules apply to its readme too: if they exclude it, the directory is
  // not taken as a root and the walk below decides.
  if (fs::exists(own_readme, ec) && !workspace::is_ignored(own_readme, dir, rules, fs::is_directory(own_readme, ec)) &&
      workspace::is_workspace_root(dir)) {
    return count_root_files(dir);
  }

  std::vector<fs::path> roots;
  workspace::walk_tree(dir, workspace::kNoDepthLimit, [&](const WalkEntry& e) {
    if (e.depth > 0 && workspace::is_ignored(e.path, dir, rules, e.is_dir)) return WalkAction::SkipDirectory;
    // A root is recognised by its readme, so only non-directory entries with that exact name
    // matter; the workspace is then the entry's parent directory.
    if (e.depth == 0 || e.is_dir || e.path.filename().native() != workspace::kReadmeName) return WalkAction::Continue;
    // A readme that is a link leading out of the directory does not make its parent a root.
    if (workspace::link_leaves_root(e, canonical_dir)) return WalkAction::Continue;
    if (workspace::is_workspace_root(e.path.parent_path())) roots.push_back(e.path.parent_path());
    return WalkAction::Continue;
  });
  // Without any root the directory's own files are counted under the single-root rules, with no
  // depth limit.
  if (roots.empty()) return count_root_files(dir);

  std::uint64_t count = 0;
  // count_root_files leaves out workspaces nested in a root, so a root and another one inside it
  // do not both count the same file.
  for (const fs::path& r : roots) count += count_root_files(r);
  // Adds the loose files, down to a limited depth and outside the roots just counted. Two roots
  // with 10 and 5 files and 3 loose ones give 18.
  workspace::walk_tree(dir, workspace::kFileScanDepth, [&](const WalkEntry& e) {
    if (e.depth == 0) return WalkAction::Continue;
    if (workspace::is_ignored(e.path, dir, rules, e.is_dir)) return WalkAction::SkipDirectory;
    for (const fs::path& r : roots) {
      if (workspace::path_starts_with(e.path, r)) return WalkAction::SkipDirectory;
    }
    if (!workspace::is_zym_file_path(e.path)) return WalkAction::Continue;
    if (workspace::link_leaves_root(e, canonical_dir)) return WalkAction::Continue;
    ++count;
    return WalkAction::Continue;
  });
  return count;
}

// Returns the canonical target when it lies at or below the canonical root. Resolving both sides
// first means that links and ".." are judged by where they lead, and that a path which cannot be
// resolved is refused. The system's reason is logged, while the envelope carries only a general
// message.
ContainmentOutcome check_path_containment(const fs::path& root, const fs::path& target) {
  std::string error_text;
  auto canonical_root = canonical_of(root, error_text);
  if (!canonical_root) {
    core_log("SECURITY", kSecurity, "INV-1 denial: cannot canonicalize root '" + quoted(root) + "': " + error_text);
    return refs::static_error_envelope(refs::ErrorCode::OutOfRoot,
                                       "path containment check failed: root not accessible");
  }
  auto canonical_target = canonical_of(target, error_text);
  if (!canonical_target) {
    core_log("SECURITY", kSecurity, "INV-1 denial: cannot canonicalize target '" + quoted(target) + "': " + error_text);
    return refs::static_error_envelope(refs::ErrorCode::OutOfRoot,
                                       "path containment check failed: target not accessible");
  }
  // The comparison goes by the resolved forms, but the refusal below shows the caller the paths as
  // they were passed in; the resolved ones go to the log.
  if (workspace::path_starts_with(*canonical_target, *canonical_root)) return *canonical_target;
  core_log("SECURITY", kSecurity,
           "INV-1 denial: '" + quoted(*canonical_target) + "' escapes root '" + quoted(*canonical_root) + "'");
  return refs::error_envelope(refs::ErrorCode::OutOfRoot,
                              "path '" + quoted(target) + "' is outside workspace root '" + quoted(root) + "'");
}

ContextOutcome build_index_context(fs::path root, workspace::LoadedWorkspace workspace) {
  // Taken while the workspace is still whole; it is moved into the context at the end.
  const std::uint64_t file_count = workspace.files.size();
  // Repeats the bound on the files really loaded, before a database is opened, so the limit holds
  // for any caller.
  if (file_count > kReparseFileBound) return bound_exceeded(root, file_count);

  auto opened = db::open_index_db();
  if (!opened) {
    return refs::error_envelope(refs::ErrorCode::InternalError,
                                "failed to create in-memory database: " + opened.error().message);
  }
  db::IndexDb index = std::move(opened).value();
  // On failure the partly filled database is dropped with this scope and only the envelope leaves.
  if (auto synced = db::sync_objects(index, workspace.objects); !synced) {
    return refs::error_envelope(refs::ErrorCode::InternalError,
                                "failed to sync objects to database: " + synced.error().message);
  }
  // Logged before the return, which moves both root and workspace away.
  core_log("info", kResolution,
           "index built: " + std::to_string(file_count) + " files, " + std::to_string(workspace.objects.size()) +
               " objects at '" + quoted(root) + "'");
  return IndexContext{std::move(root), std::move(workspace), std::move(index), file_count};
}

// Uses the settings in force at the time of the call; the overload below does the work.
ContextOutcome load_index_context(std::string_view path) { return load_index_context(path, current_settings()); }

// The step order matters: the path is checked against the force root before anything is searched,
// and the root found is checked again before its files are counted and loaded.
ContextOutcome load_index_context(std::string_view path, const ServeSettings& settings) {
  const std::string shown(path);
  const fs::path given{shown};

  // 1. The path itself must lie inside the force root.
  if (settings.force_root) {
    auto contained = check_path_containment(*settings.force_root, given);
    if (auto* envelope = std::get_if<Json>(&contained)) return std::move(*envelope);
  }
  const std::optional<fs::path> force_canon = canonical_force_root(settings);

  // 2. A server started with --with serves exactly those workspaces.
  if (settings.served_with_paths) return load_served_composition(path, *settings.served_with_paths);

  // 3-4. The start directory: a file stands for its directory (a bare name for the
  // current one).
  fs::path start = given;
  std::error_code ec;
  const fs::file_status st = fs::status(given, ec);
  // Only an existing non-directory is replaced by its parent, so "notes/a.txt" starts at "notes"
  // and "a.txt" at ".". A missing path is kept and refused by canonical_of below.
  if (!ec && fs::exists(st) && !fs::is_directory(st)) {
    start = given.parent_path();
    if (start.empty()) start = ".";
  }
  std::string error_text;
  auto canonical_start = canonical_of(start, error_text);
  if (!canonical_start) {
    core_log("warning", kResolution, "cannot canonicalize '" + shown + "': " + error_text);
    return refs::error_envelope(refs::ErrorCode::NotResolved, "path does not exist or is not accessible: " + shown);
  }
  const fs::path d = *canonical_start;

  fs::path root;
  bool found = false;
  // 5. Self.
  if (guarded_is_workspace_root(d, force_canon)) {
    root = d;
    found = true;
    core_log("info", kResolution, "resolved root (self): '" + quoted(d) + "'");
  }
  // 6. Down.
  if (!found) {
    // Only outermost workspaces count: one becomes the root, two or more are composed under d, and
    // none leaves found false so that the upward search runs.
    const std::vector<fs::path> kept = top_most(workspace::find_nested_workspaces(d, kDownSearchLevels));
    if (kept.size() == 1) {
      root = kept.front();
      found = true;
      core_log("info", kResolution, "resolved root (down): '" + quoted(root) + "'");
    } else if (kept.size() >= 2) {
      std::vector<std::string> ids;
      for (const fs::path& k : kept) {
        auto id = declared_workspace_id(k, force_canon);
        // A workspace without a declared id cannot clash and takes no part in the comparison.
        if (!id) continue;
        bool repeated = false;
        for (const std::string& earlier : ids) repeated = repeated || earlier == *id;
        // With ids "a", "b", "a" the third workspace triggers the refusal. The candidates are then
        // all the outermost workspaces found, not just the two that share the id.
        if (repeated) {
          const std::string n = std::to_string(kept.size());
          core_log("info", kResolution,
                   "ambiguous: " + n + " workspaces under '" + quoted(d) + "' share id '" + *id + "'");
          Json candidates = Json::array();
          for (const fs::path& c : kept) candidates.push_back(quoted(c));
          Json error = Json::object();
          error["code"] = std::string(refs::error_code_text(refs::ErrorCode::Ambiguous));
          error["message"] = "path '" + quoted(d) + "' contains " + n + " workspaces that cannot be composed: id '" +
                             *id + "' is declared more than once; re-call with one of `candidates` as `path`";
          error["candidates"] = std::move(candidates);
          // Assembled by hand, because this error carries a candidates array beside its code and
          // message.
          Json envelope = Json::object();
          envelope["success"] = false;
          envelope["error"] = std::move(error);
          return envelope;
        }
        ids.push_back(std::move(*id));
      }
      // The root is the common directory, not one of the workspaces; loading it brings them
      // together.
      root = d;
      found = true;
      core_log("info", kResolution,
               "resolved root (down, composing " + std::to_string(kept.size()) + " workspaces): '" + quoted(d) + "'");
    }
  }
  // 7. Up. Under a force root only the directories inside it are looked at, so no readme
  // outside it is read.
  if (!found) {
    std::optional<fs::path> up;
    if (force_canon) {
      // Climbs from d one parent at a time and stops on leaving the force root. If d is /f/x/y and
      // the force root is /f, it tries /f/x/y, /f/x and /f.
      for (fs::path dir = d; workspace::path_starts_with(dir, *force_canon); dir = dir.parent_path()) {
        if (guarded_is_workspace_root(dir, force_canon)) {
          up = dir;
          break;
        }
        // The top of the file system is its own parent, so without this break a force root of "/"
        // would loop forever.
        if (dir == dir.parent_path()) break;
      }
    } else {
      up = workspace::find_workspace_root(d);
    }
    if (!up) {
      return refs::error_envelope(refs::ErrorCode::NotResolved, "no workspace found at '" + shown + "', within " +
                                                                    std::to_string(kDownSearchLevels) +
                                                                    " levels below it, or in any ancestor");
    }
    root = *up;
    core_log("info", kResolution, "resolved root (up): '" + quoted(root) + "'");
  }

  // 8. The root, too, must lie inside the force root.
  if (settings.force_root) {
    // Step 1 covered the path as given; the search may have chosen a different directory, so the
    // result is checked separately.
    auto contained = check_path_containment(*settings.force_root, root);
    if (auto* envelope = std::get_if<Json>(&contained)) return std::move(*envelope);
  }
  // 9. Canonical root.
  auto canonical_root = canonical_of(root, error_text);
  if (!canonical_root) {
    return refs::error_envelope(refs::ErrorCode::NotResolved,
                                "cannot access root '" + quoted(root) + "': " + error_text);
  }
  // The file bound is applied to the listing, before any file is read or parsed.
  const std::uint64_t listed = count_workspace_files(*canonical_root);
  if (listed > kReparseFileBound) return bound_exceeded(*canonical_root, listed);

  // 10-11. Load and index.
  workspace::LoadedWorkspace loaded = workspace::load_workspace_dir(*canonical_root, parser::OutputFormat::Full);
  return build_index_context(*canonical_root, std::move(loaded));
}

}  // namespace zymc::ops
