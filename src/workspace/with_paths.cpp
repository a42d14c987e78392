#include <unordered_set>

#include "refs/object_keys.hpp"
#include "workspace/composition.hpp"
#include "workspace/loaders.hpp"
#include "workspace/paths.hpp"
#include "workspace/roots.hpp"

namespace zymc::workspace {

namespace fs = std::filesystem;

LoadOutcome compose_with_paths(const std::vector<std::string>& paths, const LoadOptions& options) {
  std::vector<fs::path> roots;
  for (const std::string& arg : paths) {
    const fs::path p(arg);
    const std::string shown = path_to_slash_string(p);
    std::error_code ec;
    if (!fs::exists(fs::status(p, ec))) return "--with path does not exist: " + shown;

    fs::path root;
    if (is_workspace_root(p)) {
      root = p;
    } else {
      std::vector<fs::path> outer;
      for (const fs::path& found : find_nested_workspaces(p, kWorkspaceSearchDepth)) {
        bool inside = false;
        for (const fs::path& kept : outer) inside = inside || path_starts_with(found, kept);
        if (!inside) outer.push_back(found);
      }
      if (outer.empty()) {
        return "--with path is not a workspace: " + shown + " (no readme.zym.md declaring [[id: __Workspace]])";
      }
      if (outer.size() > 1) {
        return "--with path contains " + std::to_string(outer.size()) + " workspaces: " + shown +
               " (pass each one as its own --with)";
      }
      root = outer.front();
    }
    const fs::path canonical = canonical_or_same(root);
    for (const fs::path& earlier : roots) {
      if (same_path(canonical_or_same(earlier), canonical)) return "--with path given twice: " + shown;
    }
    roots.push_back(root);
  }

  WorkspaceComposition composition = compose_workspaces(roots, std::nullopt, options);

  std::unordered_set<std::string> declared;
  for (const Json& o : composition.objects) {
    const Json* kind = refs::find_key(o, "__kind");
    if (kind == nullptr || !kind->is_string() || kind->get_ref<const std::string&>() != "__Workspace") continue;
    const Json* id = refs::find_key(o, "__id");
    if (id == nullptr || !id->is_string() || id->get_ref<const std::string&>().empty()) continue;
    if (!declared.insert(id->get<std::string>()).second) {
      return "--with paths declare the same workspace id '" + id->get<std::string>() +
             "'; ids must be distinct to compose";
    }
  }

  rescan_composed_references(composition.objects, composition.files, composition.disk_paths, composition.errors);

  LoadedWorkspace out;
  out.workspaces = std::move(composition.workspaces);
  out.files = std::move(composition.files);
  out.objects = std::move(composition.objects);
  out.errors = std::move(composition.errors);
  return out;
}

}  // namespace zymc::workspace
