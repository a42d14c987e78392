// Loading whatever a directory is: one workspace root, several composed with the loose
// files beside them, an implicit workspace, or nothing.
#include <algorithm>

#include "refs/object_keys.hpp"
#include "syntax/system_keys.hpp"
#include "workspace/block_ids.hpp"
#include "workspace/composition.hpp"
#include "workspace/error_records.hpp"
#include "workspace/file_read.hpp"
#include "workspace/loaders.hpp"
#include "workspace/parallel_parse.hpp"
#include "workspace/listing.hpp"
#include "workspace/paths.hpp"
#include "workspace/root_loader.hpp"
#include "workspace/roots.hpp"

namespace zymc::workspace {

namespace fs = std::filesystem;

namespace {

// One loose file that was read and parsed. The text is kept beside the objects because a misplaced
// workspace declaration needs it later to find its heading line.
struct LooseFile {
  fs::path path;
  std::string relative_path;
  std::string text;
  std::vector<Json> objects;
};

}  // namespace

LoadedWorkspace load_workspace_dir(const fs::path& dir, const LoadOptions& options) {
  return load_listed_dir(list_workspace_dir(dir), options);
}

// Root and Implicit load their single root directly, and Empty gives a result with nothing but the
// root path. Only Composition goes past the switch: there the loose files are added to the
// composed roots before references are scanned, so a link may lead from a loose file into a root
// or back.
LoadedWorkspace load_listed_dir(const DirListing& listing, const LoadOptions& options) {
  const parser::OutputFormat format = options.format;
  const fs::path& dir = listing.dir;
  switch (listing.shape) {
    case DirListing::Shape::Root:
    case DirListing::Shape::Implicit:
      // Both shapes need at least one entry in `roots`; front() on an empty list is undefined.
      return load_listed_root(listing.roots.front(), options);
    case DirListing::Shape::Empty: {
      LoadedWorkspace empty;
      empty.root = normalize_root_path(dir);
      return empty;
    }
    case DirListing::Shape::Composition:
      break;
  }

  // The roots composed, with the loose files that lie in none of them.
  WorkspaceComposition composition = compose_workspaces(listing.roots, dir, options);
  for (const fs::path& link : listing.loose.links_outside) warn_link_outside_root(link);
  for (const fs::path& bad : listing.loose.bad_names) {
    composition.errors.push_back(
        invalid_file_name_error(relative_slash_text(bad, dir).value_or(path_to_slash_string(bad))));
  }
  const fs::path canonical_dir = canonical_or_same(dir);
  // Results match the listing by position: parsed[i] belongs to loose.paths[i] and loose.files[i].
  // Failed files keep an empty slot, which is why the loop below works by index.
  auto parsed = read_and_parse_files(listing.loose.paths, options.text_source(), canonical_dir, format,
                                     options.parallel);
  std::vector<LooseFile> files;
  for (std::size_t i = 0; i < parsed.size(); ++i) {
    if (!parsed[i]) {
      if (auto why = why_unread(listing.loose.paths[i], canonical_dir)) {
        composition.errors.push_back(unread_file_error(listing.loose.files[i], *why));
      }
      continue;
    }
    files.push_back(
        {listing.loose.paths[i], listing.loose.files[i], std::move(parsed[i]->text), std::move(parsed[i]->objects)});
  }

  std::vector<BlockIdInput> inputs;
  // Holds pointers to the object lists inside `files`, so `files` must be complete before this
  // loop and must not grow while the inputs are in use.
  for (const LooseFile& f : files) inputs.push_back({f.relative_path, &f.objects, std::nullopt, std::nullopt});
  const auto tables = assign_block_ids(inputs, options.parallel);
  const IdRemapTable empty_table;

  for (LooseFile& f : files) {
    const bool is_readme = f.path.filename().native() == kReadmeName;
    auto t = tables.find(f.relative_path);
    // A file with no entry in the tables shares one empty table, so the remapping below needs no
    // special case.
    const IdRemapTable& table = t == tables.end() ? empty_table : t->second;
    for (Json& o : f.objects) {
      // Runs before the kind tests, so an error made below reports the id as it stands after
      // remapping.
      remap_object_ids(o, table);
      if (!o.is_object()) {
        composition.objects.push_back(std::move(o));
        continue;
      }
      const Json* kind = refs::find_key(o, keys::kKind);
      // A view into the object's own kind text. Every test on it comes before `__file` is set,
      // because adding a key may move the object's storage.
      const std::string_view k = kind != nullptr && kind->is_string()
                                     ? std::string_view(kind->get_ref<const std::string&>())
                                     : std::string_view();
      const bool has_kind = kind != nullptr && kind->is_string();
      // Outside a readme the declaration is left out of the objects, with or without a text id; in
      // a readme it is kept like any other object.
      if (has_kind && !is_readme && k == kinds::kWorkspace) {
        const Json* id = refs::find_key(o, keys::kId);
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
      if (has_kind && k == kinds::kParsingError) continue;
      o[keys::kFile] = f.relative_path;
      composition.objects.push_back(std::move(o));
    }
    // The three lists grow together, once per file that was read. A file whose objects were all
    // dropped is still listed.
    composition.disk_paths.push_back(f.path);
    composition.disk_roots.push_back(canonical_dir);
    composition.files.push_back(f.relative_path);
  }

  // Must come after the loose files are merged. Composing dropped the reference errors of the
  // single roots, so this scan is what supplies them for the whole directory.
  if (options.searches()) rescan_composed_references(composition, composition.errors, options.parallel);

  // `workspace_id` is left unset because the result may span several workspaces; those are listed
  // in `workspaces`.
  LoadedWorkspace out;
  out.root = normalize_root_path(dir);
  out.workspaces = std::move(composition.workspaces);
  out.files = std::move(composition.files);
  out.objects = std::move(composition.objects);
  out.errors = std::move(composition.errors);
  return out;
}

}  // namespace zymc::workspace
