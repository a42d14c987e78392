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
#include "workspace/paths.hpp"
#include "workspace/root_loader.hpp"
#include "workspace/roots.hpp"
#include "workspace/walk.hpp"

namespace zymc::lsp {

namespace fs = std::filesystem;

namespace {

// An object without a text `__file`.
constexpr std::size_t kNoFile = static_cast<std::size_t>(-1);
// The objects one job of the pool makes ready at a time.
constexpr std::size_t kObjectsPerJob = 512;
// The files one job of the pool names or gathers the reference keys of at a time.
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
  workspace::LoadedWorkspace loaded = workspace::load_workspace_root(*root_path, options);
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
  // The objects come file by file: each run of objects with one `__file` text is one file.
  std::vector<std::size_t> run_first;        // the first object of each file
  std::vector<const std::string*> run_file;  // its text `__file`, until the objects are prepared
  std::vector<std::size_t> uri_of(loaded.objects.size(), kNoFile);
  {
    const std::string* loaded_file = nullptr;  // as the loader names it
    for (std::size_t i = 0; i < loaded.objects.size(); ++i) {
      const Json& o = loaded.objects[i];
      if (!o.is_object()) continue;
      const Json* file = refs::find_key(o, "__file");
      if (file == nullptr || !file->is_string()) continue;
      if (loaded_file == nullptr || file->get_ref<const std::string&>() != *loaded_file) {
        loaded_file = &file->get_ref<const std::string&>();
        run_first.push_back(i);
        run_file.push_back(loaded_file);
      }
      uri_of[i] = run_first.size() - 1;
    }
  }
  // Each file named below the folder, and its URI.
  std::vector<std::string> folder_files(run_first.size());
  std::vector<std::string> file_uris(run_first.size());
  refs::for_each_range(parallel, run_first.size(), kFilesPerJob, [&](std::size_t begin, std::size_t end) {
    for (std::size_t r = begin; r < end; ++r) {
      const std::string& loaded_file = *run_file[r];
      folder_files[r] = workspace::relative_slash_text(*root_path / loaded_file, folder_path).value_or(loaded_file);
      file_uris[r] = path_to_file_uri(folder_path / folder_files[r]).value_or("");
    }
  });
  run_file = {};  // the objects' `__file` texts are rewritten below
  // What grows with the objects is done side by side: their files named below the folder,
  // their reference keys read, their records dropped, each made ready to be stored and let
  // go of.
  std::vector<std::vector<std::string>> object_keys(loaded.objects.size());
  std::vector<std::optional<LspWorkspace::PreparedObject>> prepared(loaded.objects.size());
  refs::for_each_range(parallel, loaded.objects.size(), kObjectsPerJob, [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
      Json& o = loaded.objects[i];
      if (!o.is_object()) continue;
      if (uri_of[i] != kNoFile) {
        *o.find("__file") = folder_files[uri_of[i]];
        add_reference_keys(o, object_keys[i]);  // sorted with the rest of its file's
      }
      const Json* id = refs::find_key(o, "__id");
      if (id == nullptr || !id->is_string()) continue;
      drop_unread_keys(o);
      prepared[i].emplace(LspWorkspace::prepare_object(std::move(o)));
    }
  });
  // The reference keys of each file, sorted and each once, gathered file by file side by
  // side.
  std::vector<std::vector<std::string>> run_keys(run_first.size());
  refs::for_each_range(parallel, run_first.size(), kFilesPerJob, [&](std::size_t begin, std::size_t end) {
    for (std::size_t r = begin; r < end; ++r) {
      const std::size_t last = r + 1 < run_first.size() ? run_first[r + 1] : loaded.objects.size();
      std::vector<std::string>& keys = run_keys[r];
      for (std::size_t i = run_first[r]; i < last; ++i) {
        if (uri_of[i] != r) continue;
        keys.insert(keys.end(), std::make_move_iterator(object_keys[i].begin()),
                    std::make_move_iterator(object_keys[i].end()));
        object_keys[i] = std::vector<std::string>();
      }
      sort_reference_keys(keys);
    }
  });
  object_keys = {};
  std::map<std::string, std::vector<std::string>> file_reference_keys;
  for (std::size_t r = 0; r < run_first.size(); ++r) {
    if (run_keys[r].empty()) continue;
    std::vector<std::string>& listed = file_reference_keys[file_uris[r]];
    if (listed.empty()) {
      listed = std::move(run_keys[r]);
    } else {
      // A file whose objects came in two runs: sorted again below.
      listed.insert(listed.end(), std::make_move_iterator(run_keys[r].begin()),
                    std::make_move_iterator(run_keys[r].end()));
    }
  }
  run_keys = {};
  {
    const auto file_of = [&](std::size_t i) {
      return uri_of[i] != kNoFile ? std::optional<std::string_view>(folder_files[uri_of[i]]) : std::nullopt;
    };
    // Stored in memory of the loading thread's own (see `Storing`): what the pool's threads
    // made for a moment then leaves whole pages behind. The bytes are copied in there side
    // by side, each object's to the place counted for it, and the copies made ready let go.
    LspWorkspace::Storing storing(ws);
    std::vector<LspWorkspace::Storing::Slot> slots(loaded.objects.size());
    for (std::size_t i = 0; i < loaded.objects.size(); ++i) {
      if (prepared[i]) slots[i] = storing.count(*prepared[i], file_of(i));
    }
    storing.make_blocks();
    std::vector<std::string_view> ids(loaded.objects.size());  // in the stored bytes or the words
    refs::for_each_range(parallel, loaded.objects.size(), kObjectsPerJob, [&](std::size_t begin, std::size_t end) {
      for (std::size_t i = begin; i < end; ++i) {
        if (!prepared[i]) continue;
        ids[i] = storing.copy(*prepared[i], slots[i]).text("__id");
        prepared[i]->packed = std::string();
        prepared[i]->details = std::string();
      }
    });
    const auto store_objects = [&] {
      std::size_t ids_uri = kNoFile;
      std::vector<std::string>* ids_listed = nullptr;
      for (std::size_t i = 0; i < loaded.objects.size(); ++i) {
        if (!prepared[i]) continue;
        std::string key(ids[i]);
        if (uri_of[i] != kNoFile && (ids_listed == nullptr || ids_uri != uri_of[i])) {
          ids_listed = &ws.file_ids[file_uris[uri_of[i]]];
          ids_uri = uri_of[i];
        }
        if (uri_of[i] != kNoFile) ids_listed->push_back(key);
        storing.add(std::move(key), *prepared[i], slots[i]);
        prepared[i].reset();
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
