#include "lsp/discovery.hpp"

#include <algorithm>
#include <atomic>
#include <iterator>
#include <map>
#include <span>
#include <system_error>
#include <thread>
#include <utility>

#include "lsp/document.hpp"
#include "lsp/release_memory.hpp"
#include "lsp/uri.hpp"
#include "refs/object_keys.hpp"
#include "refs/parallel.hpp"
#include "unicode/unicode.hpp"
#include "workspace/declarations.hpp"
#include "workspace/error_records.hpp"
#include "workspace/file_read.hpp"
#include "workspace/ignore.hpp"
#include "workspace/listing.hpp"
#include "workspace/paths.hpp"
#include "workspace/root_loader.hpp"
#include "workspace/roots.hpp"
#include "workspace/walk.hpp"

namespace zymc::lsp {

namespace fs = std::filesystem;

namespace {

// The files one job of the pool names or copies at a time.
constexpr std::size_t kFilesPerJob = 64;

std::string display(const fs::path& path) { return workspace::path_to_slash_string(path); }

std::string directory_name(const fs::path& dir) {
  return workspace::last_name(dir).value_or("workspace");
}

// The root's readme: the first regular file of the directory, in name order, whose name
// is a readme in any letter case.
std::optional<fs::path> root_readme(const fs::path& root, bool& listed) {
  std::error_code ec;
  fs::directory_iterator it(root, ec);
  listed = !ec;
  if (ec) return std::nullopt;
  std::vector<fs::path> candidates;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const fs::path& p = it->path();
    if (!is_readme_file(p.filename().native())) continue;
    std::error_code kind_ec;
    if (fs::is_regular_file(p, kind_ec)) candidates.push_back(p);
  }
  if (candidates.empty()) return std::nullopt;
  return *std::min_element(candidates.begin(), candidates.end(),
                           [](const fs::path& a, const fs::path& b) { return a.native() < b.native(); });
}

// The objects of one loaded file made ready for the index: named below the client's
// folder, their reference keys read, their records dropped, each packed (see
// `LspWorkspace::prepare_object`), and what the load made of them let go of. Made on a
// thread of the pool; the index itself is made on the loading thread from these.
struct LoadedFile {
  std::optional<std::string> file;  // the `__file` below the folder; absent for objects without one
  std::string uri;                  // its URI; "" when it has none
  std::vector<std::string> reference_keys;  // sorted, each once
  std::vector<LspWorkspace::PreparedObject> objects;  // those with a text `__id`, in order
  std::vector<LspWorkspace::Storing::Slot> slots;     // each object's place, once counted
  std::vector<std::string_view> ids;                  // each object's id, once stored
};

// Makes ready the objects of a file of the root; `loaded_file` is their `__file` as the
// loader names it, null for objects without one.
void prepare_file(const fs::path& root, const fs::path& folder, const std::string* loaded_file,
                  std::span<Json> objects, LoadedFile& out) {
  if (loaded_file != nullptr) {
    out.file = workspace::relative_slash_text(root / *loaded_file, folder).value_or(*loaded_file);
    out.uri = path_to_file_uri(folder / *out.file).value_or("");
  }
  out.objects.reserve(objects.size());
  for (Json& o : objects) {
    if (!o.is_object()) continue;
    if (out.file) {
      *o.find("__file") = *out.file;
      add_reference_keys(o, out.reference_keys);  // sorted with the rest of the file's
    }
    const Json* id = refs::find_key(o, "__id");
    if (id == nullptr || !id->is_string()) continue;
    drop_unread_keys(o);
    out.objects.push_back(LspWorkspace::prepare_object(std::move(o)));
  }
  sort_reference_keys(out.reference_keys);
  for (Json& o : objects) o = Json();
}

}  // namespace

bool is_real_path(const fs::path& path) {
  const auto real = workspace::canonical_path(path);
  return real && real->native() == path.native();
}

std::vector<LspWorkspace> one_per_directory(std::vector<LspWorkspace> workspaces) {
  std::vector<LspWorkspace> kept;
  std::map<fs::path, std::size_t> by_directory;  // real root -> its place in `kept`
  for (LspWorkspace& ws : workspaces) {
    const auto [at, fresh] = by_directory.emplace(workspace::canonical_or_same(ws.root_path), kept.size());
    if (fresh) {
      kept.push_back(std::move(ws));
      continue;
    }
    LspWorkspace& first = kept[at->second];
    if (!is_real_path(first.root_path) && is_real_path(ws.root_path)) std::swap(first, ws);
    log_line("[LSP Debug] Workspace at " + display(ws.root_path) + " is the directory of the workspace at " +
             display(first.root_path) + ": loaded once, from there");
  }
  return kept;
}

void sort_workspace_roots(std::vector<fs::path>& roots) {
  std::stable_sort(roots.begin(), roots.end(),
                   [](const fs::path& a, const fs::path& b) { return a.native().size() < b.native().size(); });
}

std::vector<LspWorkspace> discover_workspaces(const WorkspaceFolder& folder, const refs::ParallelFor* parallel) {
  std::vector<LspWorkspace> result;
  const auto folder_path = file_uri_to_path(folder.uri);
  if (!folder_path) {
    log_line("[LSP Debug] Failed to convert folder URI to path: " + folder.uri);
    return result;
  }
  log_line("[LSP Debug] Searching for workspaces in: " + display(*folder_path));
  const workspace::IgnoreRules rules = workspace::load_ignore_rules(*folder_path);
  const fs::path canonical_folder = workspace::canonical_or_same(*folder_path);

  unsigned readme_count = 0;
  unsigned workspace_count = 0;
  std::vector<fs::path> roots;
  workspace::walk_tree(*folder_path, workspace::kNoDepthLimit, [&](const workspace::WalkEntry& e) {
    if (e.depth == 0) return workspace::WalkAction::Continue;
    if (workspace::is_ignored(e.path, *folder_path, rules, e.is_dir)) return workspace::WalkAction::SkipDirectory;
    if (e.is_dir || !is_readme_file(e.path.filename().native())) return workspace::WalkAction::Continue;
    ++readme_count;
    if (workspace::link_leaves_root(e, canonical_folder)) return workspace::WalkAction::Continue;
    const auto text = workspace::read_utf8_file(e.path, canonical_folder);
    if (!text) return workspace::WalkAction::Continue;
    if (workspace::workspace_declaration(build_open_document(*text, std::nullopt).parsed_objects) == nullptr) {
      return workspace::WalkAction::Continue;
    }
    ++workspace_count;
    const fs::path dir = e.path.parent_path();
    if (!unicode::is_valid_utf8(dir.lexically_relative(*folder_path).native())) {
      log_line("warning: skipping the workspace at '" + display(dir) +
               "': its path is not valid UTF-8, so its files cannot be named");
      return workspace::WalkAction::Continue;
    }
    log_line("[LSP Debug] Found workspace at: " + display(dir));
    roots.push_back(dir);
    return workspace::WalkAction::Continue;
  });
  log_line("[LSP Debug] Scanned " + std::to_string(readme_count) + " readme.zym.md files, found " +
           std::to_string(workspace_count) + " workspaces");

  sort_workspace_roots(roots);
  for (const fs::path& root : roots) {
    const auto uri = path_to_file_uri(root);
    if (!uri) continue;
    log_line("[LSP Debug] Scanning workspace folder: " + display(root));
    if (auto ws = load_lsp_workspace(*uri, *folder_path, parallel)) {
      log_line("[LSP Debug] Successfully loaded workspace '" + ws->workspace_id + "' with " +
               std::to_string(ws->file_paths.size()) + " files");
      result.push_back(std::move(*ws));
    } else {
      log_line("[LSP Debug] Failed to load workspace at: " + display(root) + " (no ZYM.md files found?)");
    }
  }
  return result;
}

std::optional<LspWorkspace> load_lsp_workspace(const std::string& root_uri, const fs::path& folder_path,
                                               const refs::ParallelFor* parallel) {
  const auto root_path = file_uri_to_path(root_uri);
  if (!root_path) return std::nullopt;
  bool listed = false;
  const auto readme = root_readme(*root_path, listed);
  if (!listed) return std::nullopt;

  LspWorkspace ws;
  ws.root_uri = root_uri;
  ws.root_path = *root_path;
  ws.folder_path = folder_path;
  ws.workspace_id = directory_name(*root_path);
  if (readme) {
    if (const auto text = workspace::read_utf8_file(*readme, workspace::canonical_or_same(*root_path))) {
      const OpenDocument parsed = build_open_document(*text, std::nullopt);
      if (const Json* declared = workspace::workspace_declaration(parsed.parsed_objects)) {
        const Json* id = refs::find_key(*declared, "__id");
        if (id != nullptr && id->is_string()) ws.workspace_id = id->get<std::string>();
        std::uint64_t line = 0;
        ws.workspace_line =
            refs::read_unsigned(refs::find_key(*declared, "__line"), line) ? static_cast<std::uint32_t>(line) : 1;
      }
    }
  }

  workspace::LoadOptions options(parser::OutputFormat::Full);
  options.served = true;  // the objects as the index keeps them, and no searches for errors
  options.parallel = parallel;
  // Each file's objects are made ready for the index in the job of the pool that finished
  // them, and let go of there (see `LoadedFile`).
  const workspace::RootListing listing = workspace::list_workspace_root(*root_path);
  std::vector<LoadedFile> files(listing.files.files.size());
  const workspace::FileObjectsTaker take = [&](std::size_t file, std::vector<Json>& objects) {
    files[file] = LoadedFile();  // a file handed over again replaces what it gave before
    prepare_file(*root_path, folder_path, &listing.files.files[file], objects, files[file]);
  };
  options.take_files = &take;
  workspace::LoadedWorkspace loaded = workspace::load_listed_root(listing, options);
  // The files the loader had to leave out are named in the log.
  for (const workspace::WorkspaceError& e : loaded.errors) {
    if (workspace::is_unloaded_file_error(e)) {
      log_line("[LSP] Workspace '" + ws.workspace_id + "' at " + display(*root_path) + ": " + e.message);
    }
  }
  // The URIs are made side by side; what the index keeps is made on this thread (see
  // `Storing`).
  std::vector<std::optional<std::string>> path_uris(loaded.files.size());
  refs::for_each_range(parallel, loaded.files.size(), kFilesPerJob, [&](std::size_t begin, std::size_t end) {
    for (std::size_t k = begin; k < end; ++k) path_uris[k] = path_to_file_uri(*root_path / loaded.files[k]);
  });
  ws.file_paths.reserve(loaded.files.size());
  for (std::size_t k = 0; k < loaded.files.size(); ++k) {
    ws.file_paths.push_back(*root_path / loaded.files[k]);
    if (path_uris[k]) ws.file_places.emplace(*path_uris[k], static_cast<std::uint32_t>(k));
  }
  path_uris = {};
  // The objects that the load listed rather than handed over (the implicit workspace's
  // own) come first, in runs of one `__file` text, made ready the same way.
  std::vector<LoadedFile> runs;
  {
    std::vector<std::pair<std::size_t, std::size_t>> bounds;  // [first, end) of each run
    std::vector<const std::string*> run_file;                 // its text `__file`, if any
    for (std::size_t i = 0; i < loaded.objects.size(); ++i) {
      const Json& o = loaded.objects[i];
      if (!o.is_object()) continue;
      const Json* file = refs::find_key(o, "__file");
      const std::string* text = file != nullptr && file->is_string() ? &file->get_ref<const std::string&>() : nullptr;
      const bool same = !bounds.empty() && (text == nullptr ? run_file.back() == nullptr
                                                            : run_file.back() != nullptr && *run_file.back() == *text);
      if (same) {
        bounds.back().second = i + 1;
      } else {
        bounds.emplace_back(i, i + 1);
        run_file.push_back(text);
      }
    }
    runs.resize(bounds.size());
    refs::for_each_range(parallel, bounds.size(), kFilesPerJob, [&](std::size_t begin, std::size_t end) {
      for (std::size_t r = begin; r < end; ++r) {
        const auto [first, last] = bounds[r];
        prepare_file(*root_path, folder_path, run_file[r],
                     std::span<Json>(loaded.objects).subspan(first, last - first), runs[r]);
      }
    });
  }
  loaded.objects = {};
  std::vector<LoadedFile*> order;
  order.reserve(runs.size() + files.size());
  for (LoadedFile& f : runs) order.push_back(&f);
  for (LoadedFile& f : files) order.push_back(&f);
  std::map<std::string, std::vector<std::string>> file_reference_keys;
  for (LoadedFile* f : order) {
    if (f->reference_keys.empty()) continue;
    std::vector<std::string>& keys = file_reference_keys[f->uri];
    if (keys.empty()) {
      keys = std::move(f->reference_keys);
    } else {
      // Two runs of one file: sorted again below.
      keys.insert(keys.end(), std::make_move_iterator(f->reference_keys.begin()),
                  std::make_move_iterator(f->reference_keys.end()));
    }
    f->reference_keys = std::vector<std::string>();
  }
  {
    // Stored in memory of the loading thread's own (see `Storing`): what the pool's threads
    // made for a moment then leaves whole pages behind. The bytes are copied in there side
    // by side, each object's to the place counted for it, and the copies made ready let go.
    LspWorkspace::Storing storing(ws);
    for (LoadedFile* f : order) {
      const auto file = f->file ? std::optional<std::string_view>(*f->file) : std::nullopt;
      f->slots.reserve(f->objects.size());
      for (const auto& o : f->objects) f->slots.push_back(storing.count(o, file));
    }
    storing.make_blocks();
    refs::for_each_range(parallel, order.size(), kFilesPerJob, [&](std::size_t begin, std::size_t end) {
      for (std::size_t r = begin; r < end; ++r) {
        LoadedFile& f = *order[r];
        f.ids.reserve(f.objects.size());
        for (std::size_t k = 0; k < f.objects.size(); ++k) {
          f.ids.push_back(storing.copy(f.objects[k], f.slots[k]).text("__id"));  // in the stored bytes or the words
          f.objects[k].packed = std::string();
          f.objects[k].details = std::string();
        }
      }
    });
    const auto store_objects = [&] {
      for (LoadedFile* f : order) {
        if (f->objects.empty()) continue;
        std::vector<std::string>* ids = f->file ? &ws.file_ids[f->uri] : nullptr;
        for (std::size_t k = 0; k < f->objects.size(); ++k) {
          std::string key(f->ids[k]);
          if (ids != nullptr) ids->push_back(key);
          storing.add(std::move(key), f->objects[k], f->slots[k]);
        }
        *f = LoadedFile();
      }
      for (const auto& [id, objects] : ws.id_map) {
        for (std::size_t k = 0; k < objects.size(); ++k) {
          const ObjectRow::Text local = objects.rows()[k].local_id();
          if (local && !local->empty()) ws.local_id_map[std::string(*local)].add(objects.view(k));
        }
      }
    };
    const auto index_references = [&] {
      for (auto& [key, keys] : file_reference_keys) {
        if (!std::is_sorted(keys.begin(), keys.end())) std::sort(keys.begin(), keys.end());
        keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
        index_file_references(ws, key, std::move(keys));
      }
    };
    if (parallel == nullptr) {
      store_objects();
      index_references();
    } else {
      // The two share no table, so they are built side by side: the objects on the loading
      // thread when it is free for them, the reference index on a thread of the pool.
      const std::thread::id loading = std::this_thread::get_id();
      std::atomic<bool> stored = false;
      std::atomic<bool> indexed = false;
      (*parallel)(2, [&](std::size_t) {
        if (std::this_thread::get_id() == loading && !stored.exchange(true)) return store_objects();
        if (!indexed.exchange(true)) return index_references();
        if (!stored.exchange(true)) store_objects();
      });
    }
  }
  if (loaded.files.empty()) {
    log_line("[LSP Debug] Workspace '" + ws.workspace_id + "' at " + display(*root_path) +
             " has no ZYM.md files, skipping");
    return std::nullopt;
  }
  log_line("[LSP Debug] Workspace '" + ws.workspace_id + "' at " + display(*root_path) + " has " +
           std::to_string(loaded.files.size()) + " ZYM.md files");
  return ws;
}

void index_workspaces(LspServer& server, const WorkspaceFolders& folders) {
  {
    std::unique_lock lock(server.workspace_folders.mutex);
    server.workspace_folders.value = folders;
  }
  if (!folders) return;
  LoadPages load_pages(server.parallel);

  std::vector<LspWorkspace> found;
  for (const WorkspaceFolder& folder : *folders) {
    for (LspWorkspace& ws : discover_workspaces(folder, server.parallel)) found.push_back(std::move(ws));
  }
  LspWorkspaceIndex index;
  for (LspWorkspace& ws : one_per_directory(std::move(found))) {
    log_message(*server.client, MessageType::Info,
                "Found ZYMC workspace '" + ws.workspace_id + "' at " + display(ws.root_path));
    index.add(std::move(ws));
  }
  std::vector<std::string> warnings;
  for (const auto& [id, list] : index.by_id) {
    if (list.size() < 2) continue;
    std::string roots;
    for (const LspWorkspace* ws : list) {
      if (!roots.empty()) roots += ", ";
      roots += display(ws->root_path);
    }
    warnings.push_back("Duplicate workspace ID '" + id + "' found in: " + roots +
                       ". Cross-workspace references will not resolve.");
  }
  {
    std::unique_lock lock(server.workspace_index.mutex);
    server.workspace_index.value = std::move(index);
    // While the editor has a file open, the index holds the editor's text of it.
    for (const auto& [uri, entry] : server.documents.entries()) {
      if (!entry.open) continue;
      update_workspace_index(server.workspace_index.value.by_root, uri, entry.document->text,
                             entry.document->parsed_objects);
    }
  }
  // What the loads and the old index held goes back to the system.
  load_pages.end();
  server.index_dirty = true;
  for (std::string& warning : warnings) log_message(*server.client, MessageType::Warning, std::move(warning));
}

}  // namespace zymc::lsp
