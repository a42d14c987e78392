// Composing the workspaces named by --with arguments.
#include <unordered_set>

#include "refs/object_keys.hpp"
#include "syntax/system_keys.hpp"
#include "workspace/composition.hpp"
#include "workspace/loaders.hpp"
#include "workspace/paths.hpp"
#include "workspace/roots.hpp"

namespace zymc::workspace {

namespace fs = std::filesystem;

// Turns each argument into one root, in argument order. An argument that yields no single root
// ends the loop, so `roots` may be incomplete whenever `refusal` is set and callers must test that
// first.
WithRoots find_with_roots(const std::vector<std::string>& paths) {
  WithRoots out;
  auto refuse = [&](std::string message) {
    // The first refusal is kept. A repeated path does not end the loop below, so a later argument
    // may be refused as well without replacing the message.
    if (!out.refusal) out.refusal = std::move(message);
  };
  for (const std::string& arg : paths) {
    const fs::path p(arg);
    const std::string shown = path_to_slash_string(p);
    std::error_code ec;
    if (!fs::exists(fs::status(p, ec))) {
      refuse("--with path does not exist: " + shown);
      break;
    }
    fs::path root;
    if (is_workspace_root(p)) {
      root = p;
    } else {
      // The argument may also be a directory above a workspace, as long as exactly one outermost
      // workspace lies below it.
      const std::vector<fs::path> outer = outermost(find_nested_workspaces(p, kWorkspaceSearchDepth));
      if (outer.empty()) {
        refuse("--with path is not a workspace: " + shown + " (no readme.zym.md declaring [[id: __Workspace]])");
        break;
      }
      if (outer.size() > 1) {
        refuse("--with path contains " + std::to_string(outer.size()) + " workspaces: " + shown +
               " (pass each one as its own --with)");
        break;
      }
      root = outer.front();
    }
    const fs::path canonical = canonical_or_same(root);
    // Compares the resolved roots, not the arguments, so naming a workspace and also a parent
    // directory that leads to it counts as giving it twice.
    for (const fs::path& earlier : out.roots) {
      if (same_path(canonical_or_same(earlier), canonical)) refuse("--with path given twice: " + shown);
    }
    out.roots.push_back(std::move(root));
  }
  return out;
}

LoadOutcome compose_with_paths(const std::vector<std::string>& paths, const LoadOptions& options) {
  WithRoots found = find_with_roots(paths);
  if (found.refusal) return *found.refusal;
  std::vector<RootListing> listings;
  listings.reserve(found.roots.size());
  for (const fs::path& root : found.roots) listings.push_back(list_workspace_root(root));
  return compose_listed_roots(listings, options);
}

// The ids are known only once the workspaces are composed, so the check for duplicates follows the
// composition and can still turn its result into a refusal.
LoadOutcome compose_listed_roots(const std::vector<RootListing>& roots, const LoadOptions& options) {
  WorkspaceComposition composition = compose_workspaces(roots, std::nullopt, options);

  std::unordered_set<std::string> declared;
  for (const Json& o : composition.objects) {
    const Json* kind = refs::find_key(o, keys::kKind);
    if (kind == nullptr || !kind->is_string() || kind->get_ref<const std::string&>() != kinds::kWorkspace) continue;
    const Json* id = refs::find_key(o, keys::kId);
    // Workspace objects without a usable id are passed over, so two of them do not clash with each
    // other.
    if (id == nullptr || !id->is_string() || id->get_ref<const std::string&>().empty()) continue;
    if (!declared.insert(id->get<std::string>()).second) {
      return "--with paths declare the same workspace id '" + id->get<std::string>() +
             "'; ids must be distinct to compose";
    }
  }

  // Must come before the moves below, as it works on the composition and its error list while both
  // are still whole.
  if (options.searches()) rescan_composed_references(composition, composition.errors, options.parallel);

  LoadedWorkspace out;
  out.workspaces = std::move(composition.workspaces);
  out.files = std::move(composition.files);
  out.objects = std::move(composition.objects);
  out.errors = std::move(composition.errors);
  return out;
}

}  // namespace zymc::workspace
