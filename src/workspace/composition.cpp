/*
 * Merges separately loaded roots into one set of objects, files, errors and workspaces, and then
 * tests references across the merged set. Composing rewrites each root's file paths under a prefix
 * and drops findings that a single root cannot settle. The rescan is a separate step, so a caller
 * can add further objects and files to the composition before it runs. Entries of files,
 * disk_paths and disk_roots belong together by index, so whoever adds to one must add to all
 * three.
 */
#include "workspace/composition.hpp"

#include <algorithm>
#include <optional>

#include "refs/object_keys.hpp"
#include "refs/reference_scan.hpp"
#include "syntax/system_keys.hpp"
#include "workspace/error_records.hpp"
#include "workspace/file_read.hpp"
#include "workspace/parallel_parse.hpp"
#include "workspace/paths.hpp"
#include "workspace/root_loader.hpp"
#include "workspace/roots.hpp"
#include "workspace/text_lines.hpp"

namespace zymc::workspace {

namespace fs = std::filesystem;

namespace {

// An empty prefix leaves the path as it is instead of giving it a leading slash: "sub" and "a.md"
// make "sub/a.md", "" and "a.md" make "a.md".
std::string prefixed(const std::string& prefix, const std::string& path) {
  return prefix.empty() ? path : prefix + "/" + path;
}

// These verdicts depend on which objects were in view: a link that is broken within one root may
// find its target in another.
bool is_reference_error(const std::string& type) {
  return type == "broken_link" || type == "ambiguous_reference" || type == "ambiguous_field_reference";
}

}  // namespace

WorkspaceComposition compose_workspaces(const std::vector<RootListing>& roots, const std::optional<fs::path>& base,
                                        const LoadOptions& options) {
  WorkspaceComposition out;
  // Collected before any root is loaded, so that a nested workspace reported by the first root can
  // still be matched with a root that comes later in the list.
  std::vector<fs::path> canonical_roots;
  canonical_roots.reserve(roots.size());
  for (const auto& r : roots) canonical_roots.push_back(canonical_or_same(r.root));

  // The references of the composition are scanned again over every root's objects: each
  // root keeps whole objects, since a field reference may name one of another root.
  LoadOptions root_options = options;
  root_options.checks_only = false;
  root_options.take_files = nullptr;  // a composition lists every object
  for (const RootListing& listing : roots) {
    const fs::path& root = listing.root;
    LoadedWorkspace loaded = load_listed_root(listing, root_options);
    std::optional<std::string> prefix;
    if (base) {
      prefix = relative_slash_text(root, *base);
    } else {
      prefix = loaded.workspace_id;
    }
    // Without a base the prefix is the id itself, so a root that has no id adds objects and errors
    // but neither a workspace nor files.
    if (loaded.workspace_id && prefix) {
      out.workspaces.push_back({*loaded.workspace_id, normalize_root_path(root), *prefix});
    }

    for (Json& o : loaded.objects) {
      if (o.is_object()) {
        const Json* kind = refs::find_key(o, keys::kKind);
        if (kind != nullptr && kind->is_string() && kind->get_ref<const std::string&>() == kinds::kParsingError) continue;
        if (prefix) {
          auto it = o.find(keys::kFile);
          // The file list below gets the same prefix, which keeps an object's `__file` equal to
          // the entry of its file.
          if (it != o.end() && it->is_string()) *it = prefixed(*prefix, it->get<std::string>());
        }
      }
      out.objects.push_back(std::move(o));
    }

    if (prefix) {
      const fs::path canonical_root = canonical_or_same(root);
      for (const std::string& f : loaded.files) {
        // Only the listed name is prefixed. With prefix "a", the file "x/b.md" is listed as
        // "a/x/b.md" but read from "x/b.md" below its root.
        out.files.push_back(prefixed(*prefix, f));
        out.disk_paths.push_back(root / f);
        out.disk_roots.push_back(canonical_root);
      }
    }

    for (workspace::WorkspaceError& e : loaded.errors) {
      if (is_reference_error(e.type)) continue;
      if (e.type == "nested_workspace" && e.file) {
        // The error's file is still relative to its own root here, so it can be joined to that
        // root; the prefix must not be added before this test.
        fs::path readme = root / *e.file;
        if (readme.has_parent_path()) {
          fs::path dir = canonical_or_same(readme.parent_path());
          bool composed = std::any_of(canonical_roots.begin(), canonical_roots.end(),
                                      [&](const fs::path& c) { return same_path(c, dir); });
          if (composed) continue;
        }
      }
      if (e.file && prefix) e.file = prefixed(*prefix, *e.file);
      out.errors.push_back(std::move(e));
    }
  }

  // Makes the workspace order independent of the order of the roots, except between entries equal
  // in both path and id. Objects, files and errors stay in root order.
  std::stable_sort(out.workspaces.begin(), out.workspaces.end(),
                   [](const workspace::WorkspaceInfo& a, const workspace::WorkspaceInfo& b) {
                     if (a.path != b.path) return a.path < b.path;
                     return a.id < b.id;
                   });
  return out;
}

// `errors` may be the composition's own error list, since nothing here reads that list while
// appending to it.
void rescan_composed_references(const WorkspaceComposition& composition, std::vector<workspace::WorkspaceError>& errors,
                                const refs::ParallelFor* parallel) {
  const std::vector<Json>& objects = composition.objects;
  const std::vector<std::string>& files = composition.files;
  // The files are read again (through `parallel`) for the lines the scan may look at.
  const std::size_t n = std::min({files.size(), composition.disk_paths.size(), composition.disk_roots.size()});
  // Each task writes only the slot of its own index, so the tasks need no lock. A file that cannot
  // be read leaves its slot empty and adds no lines to the table.
  std::vector<std::optional<CodeLines>> lines(n);
  parallel_for(parallel, n, [&](std::size_t i) {
    if (auto text = read_utf8_file(composition.disk_paths[i], composition.disk_roots[i])) lines[i] = code_lines(*text);
  });
  CodeLineTable file_lines;
  // When a file is listed twice its last readable entry counts: the table keeps the
  // first entry it is given for a file, so it is filled from the back.
  for (std::size_t i = n; i-- > 0;) {
    if (lines[i]) file_lines.add(files[i], *lines[i]);
  }
  const std::vector<refs::SystemKeys> keys = refs::read_system_keys_all(objects, parallel);
  for (const auto& issue : refs::scan_all_references(objects, keys, &file_lines, parallel)) {
    errors.push_back(reference_issue_error(issue));
  }
}

}  // namespace zymc::workspace
