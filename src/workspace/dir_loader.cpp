#include <algorithm>

#include "refs/object_keys.hpp"
#include "workspace/block_ids.hpp"
#include "workspace/composition.hpp"
#include "workspace/ignore.hpp"
#include "workspace/loaders.hpp"
#include "workspace/parallel_parse.hpp"
#include "workspace/paths.hpp"
#include "workspace/root_loader.hpp"
#include "workspace/roots.hpp"
#include "workspace/walk.hpp"

namespace zymc::workspace {

namespace fs = std::filesystem;

namespace {

struct LooseFile {
  fs::path path;
  std::string relative_path;
  std::string text;
  std::vector<Json> objects;
};

bool readme_declares_workspace(const fs::path& readme) {
  auto text = read_utf8_file(readme);
  return text && has_workspace_anchor(*text);
}

}  // namespace

LoadedWorkspace load_workspace_dir(const fs::path& dir, const LoadOptions& options) {
  const parser::OutputFormat format = options.format;
  const IgnoreRules rules = load_ignore_rules(dir);
  const fs::path canonical_dir = canonical_or_same(dir);

  // 1. The directory is itself a workspace root.
  const fs::path own_readme = dir / kReadmeName;
  std::error_code ec;
  if (fs::exists(own_readme, ec) && !is_ignored(own_readme, dir, rules, fs::is_directory(own_readme, ec)) &&
      readme_declares_workspace(own_readme)) {
    return load_workspace_root(dir, options);
  }

  // 2. Workspace roots anywhere below, in walk order.
  std::vector<fs::path> roots;
  walk_tree(dir, kNoDepthLimit, [&](const WalkEntry& e) {
    if (e.depth > 0 && is_ignored(e.path, dir, rules, e.is_dir)) return WalkAction::SkipDirectory;
    if (e.depth == 0 || e.is_dir || e.path.filename().native() != kReadmeName) return WalkAction::Continue;
    if (link_leaves_root(e, canonical_dir)) return WalkAction::Continue;
    if (readme_declares_workspace(e.path)) roots.push_back(e.path.parent_path());
    return WalkAction::Continue;
  });

  if (!roots.empty()) {
    // 3. Compose the roots and add the loose files that lie in none of them.
    WorkspaceComposition composition = compose_workspaces(roots, dir, options);
    std::vector<std::pair<fs::path, std::string>> loose;
    walk_tree(dir, kFileScanDepth, [&](const WalkEntry& e) {
      if (e.depth == 0) return WalkAction::Continue;
      if (is_ignored(e.path, dir, rules, e.is_dir)) return WalkAction::SkipDirectory;
      for (const fs::path& r : roots) {
        if (path_starts_with(e.path, r)) return WalkAction::SkipDirectory;
      }
      if (!is_zym_file_path(e.path)) return WalkAction::Continue;
      if (link_leaves_root(e, canonical_dir)) {
        warn_link_outside_root(e.path);
        return WalkAction::Continue;
      }
      std::string rel = relative_slash_text(e.path, dir).value_or(path_to_slash_string(e.path));
      loose.emplace_back(e.path, std::move(rel));
      return WalkAction::Continue;
    });
    std::stable_sort(loose.begin(), loose.end(),
                     [](const auto& a, const auto& b) { return workspace_path_less(a.second, b.second); });

    std::vector<fs::path> paths;
    for (const auto& l : loose) paths.push_back(l.first);
    auto parsed = read_and_parse_files(paths, format);
    std::vector<LooseFile> files;
    for (std::size_t i = 0; i < loose.size(); ++i) {
      if (!parsed[i]) continue;
      files.push_back({loose[i].first, loose[i].second, std::move(parsed[i]->text), std::move(parsed[i]->objects)});
    }

    std::vector<BlockIdInput> inputs;
    for (const LooseFile& f : files) inputs.push_back({f.relative_path, &f.objects, std::nullopt, std::nullopt});
    const auto tables = assign_block_ids(inputs);
    const IdRemapTable empty_table;

    for (LooseFile& f : files) {
      const bool is_readme = f.path.filename().native() == kReadmeName;
      auto t = tables.find(f.relative_path);
      const IdRemapTable& table = t == tables.end() ? empty_table : t->second;
      for (Json& o : f.objects) {
        remap_object_ids(o, table);
        if (!o.is_object()) {
          composition.objects.push_back(std::move(o));
          continue;
        }
        const Json* kind = refs::find_key(o, "__kind");
        const std::string_view k = kind != nullptr && kind->is_string() ? std::string_view(kind->get_ref<const std::string&>()) : std::string_view();
        const bool has_kind = kind != nullptr && kind->is_string();
        if (has_kind && !is_readme && k == "__Workspace") {
          const Json* id = refs::find_key(o, "__id");
          if (id != nullptr && id->is_string()) {
            workspace::WorkspaceError e;
            e.type = "workspace_in_wrong_file";
            e.message = "Workspace '" + id->get<std::string>() + "' must be defined in readme.zym.md, not in '" +
                        f.relative_path + "'.";
            e.file = f.relative_path;
            e.line = find_heading_line(f.text, o);
            e.object_id = id->get<std::string>();
            composition.errors.push_back(std::move(e));
          }
          continue;
        }
        if (has_kind && k == "__ParsingError") continue;
        o["__file"] = f.relative_path;
        composition.objects.push_back(std::move(o));
      }
      composition.disk_paths.push_back(f.path);
      composition.files.push_back(f.relative_path);
    }

    rescan_composed_references(composition.objects, composition.files, composition.disk_paths, composition.errors);

    LoadedWorkspace out;
    out.root = normalize_root_path(dir);
    out.workspaces = std::move(composition.workspaces);
    out.files = std::move(composition.files);
    out.objects = std::move(composition.objects);
    out.errors = std::move(composition.errors);
    return out;
  }

  // 4. No workspace: the directory is one when it holds a ZYM.md file.
  bool has_file = false;
  walk_tree(dir, kFileScanDepth, [&](const WalkEntry& e) {
    if (e.depth == 0) return WalkAction::Continue;
    if (is_ignored(e.path, dir, rules, e.is_dir)) return WalkAction::SkipDirectory;
    if (is_zym_file_path(e.path)) {
      has_file = true;
      return WalkAction::Stop;
    }
    return WalkAction::Continue;
  });
  if (has_file) return load_workspace_root(dir, options);

  // 5. Nothing to load.
  LoadedWorkspace empty;
  empty.root = normalize_root_path(dir);
  return empty;
}

}  // namespace zymc::workspace
