/*
 * Turns file system reports into the file events a client would send. start_file_watcher sets up a
 * FileWatching whose watcher pushes reports into a queue guarded by a mutex. Its loop thread
 * empties the queue in batches, which batch_changes filters and deduplicates, then passes the
 * events to did_change_watched_files or, when reports were lost, rescans. A new watch is stored in
 * the server only once a folder is watched, and storing it tears down the former one.
 */
#include "lsp/session/watch_loop.hpp"

#include <algorithm>
#include <set>
#include <string>
#include <utility>

#include "lsp/discovery.hpp"
#include "lsp/protocol/write.hpp"
#include "lsp/session/file_changes.hpp"
#include "lsp/session/rescan.hpp"
#include "lsp/uri.hpp"
#include "workspace/paths.hpp"

namespace zymc::lsp {

namespace {

// Lost and OutOfWatches describe no change of a file and give 0; batch_changes takes them out
// before it asks, so 0 reaches no event.
std::uint64_t change_type(WatchEvent::Kind kind) {
  switch (kind) {
    case WatchEvent::Kind::Created:
    case WatchEvent::Kind::Renamed:
      return kFileCreated;
    case WatchEvent::Kind::Changed:
      return kFileChanged;
    case WatchEvent::Kind::Removed:
      return kFileDeleted;
    case WatchEvent::Kind::Lost:
    case WatchEvent::Kind::OutOfWatches:
      break;
  }
  return 0;
}

// The dot before "zym" is part of the suffix: "a.zym.md" matches it, a bare "zym.md" does not.
bool watched_name(std::string_view path) { return path.ends_with(".zym.md") || is_ignore_file_path(path); }

}  // namespace

bool followed_file(const std::filesystem::path& path) { return watched_name(workspace::path_to_slash_string(path)); }

std::string out_of_watches_message(std::size_t count) {
  return "ZYMC: the system's limit on file watches is reached, so " + std::to_string(count) +
         (count == 1 ? " folder" : " folders") +
         " of the workspace cannot be watched for changes. ZYMC checks them for changes every few seconds "
         "instead; raise fs.inotify.max_user_watches to have them watched.";
}

// A file reported Created and then Renamed gives one event, as both map to kFileCreated; Created,
// Changed and Removed give three, in that order.
WatchBatch batch_changes(const std::vector<WatchEvent>& events) {
  WatchBatch batch;
  std::set<std::pair<std::string, std::uint64_t>> seen;
  for (const WatchEvent& event : events) {
    if (event.kind == WatchEvent::Kind::Lost) {
      batch.lost = true;
      continue;
    }
    if (event.kind == WatchEvent::Kind::OutOfWatches) {
      batch.out_of_watches += event.paths.size();
      continue;
    }
    const std::uint64_t type = change_type(event.kind);
    for (const auto& path : event.paths) {
      if (!watched_name(workspace::path_to_slash_string(path))) continue;
      auto uri = path_to_file_uri(path);
      if (!uri || !seen.emplace(*uri, type).second) continue;
      Json change = Json::object();
      change["uri"] = std::move(*uri);
      change["type"] = type;
      batch.changes.push_back(std::move(change));
    }
  }
  return batch;
}

// The watcher goes first, while the queue and mutex that push uses still exist. The flag is set
// under the mutex, or the loop could miss the wake-up between its test and its wait. The loop is
// not joinable when start_file_watcher gave up before starting it.
FileWatching::~FileWatching() {
  watcher.reset();  // no report comes in after this
  {
    std::lock_guard lock(mutex);
    closed = true;
  }
  wake.notify_all();
  if (loop.joinable()) loop.join();
}

void FileWatching::push(WatchEvent event) {
  {
    std::lock_guard lock(mutex);
    queue.push_back(std::move(event));
  }
  wake.notify_all();
}

void FileWatching::run(LspServer& server) {
  while (true) {
    std::vector<WatchEvent> events;
    {
      std::unique_lock lock(mutex);
      // Closing wins over waiting reports, which are then dropped. The pause below tests only the
      // closed flag, so a report 100 ms into it joins the batch without ending or extending the
      // pause.
      wake.wait(lock, [&] { return closed || !queue.empty(); });
      if (closed) return;
      // One fixed pause from the first report: later reports join the batch.
      if (wake.wait_for(lock, kWatchBatchPause, [&] { return closed; })) return;
      events.assign(std::make_move_iterator(queue.begin()), std::make_move_iterator(queue.end()));
      queue.clear();
    }
    const WatchBatch batch = batch_changes(events);
    if (batch.out_of_watches > 0 && !told_out_of_watches) {
      told_out_of_watches = true;
      server.client->notify_text(
          "window/showMessage",
          protocol::to_text(protocol::WindowMessage{MessageType::Warning, out_of_watches_message(batch.out_of_watches)}));
    }
    if (batch.lost) {
      log_line("[LSP] fs watcher lost changes, rescanning...");
      // The rescan reads the workspaces again, so the batch's single changes are not applied as
      // well.
      rescan_workspaces(server);
      continue;
    }
    if (batch.changes.empty()) continue;
    Json params = Json::object();
    params["changes"] = batch.changes;
    did_change_watched_files(server, params);
  }
}

void start_file_watcher(LspServer& server, WatchOptions options) {
  WorkspaceFolders folders;
  {
    std::shared_lock lock(server.workspace_folders.mutex);
    folders = server.workspace_folders.value;
  }
  if (!folders) return;

  auto watching = std::make_shared<FileWatching>();
  if (!options.checked_file) options.checked_file = followed_file;
  // The callback holds a plain pointer: a shared one would make the watch own itself through its
  // watcher and never be destroyed.
  auto created =
      FileWatcher::create([w = watching.get()](WatchEvent event) { w->push(std::move(event)); }, std::move(options));
  if (auto* failure = std::get_if<std::string>(&created)) {
    log_line("[LSP] Failed to create fs watcher: " + *failure);
    return;
  }
  watching->watcher = std::move(std::get<std::unique_ptr<FileWatcher>>(created));

  // A directory reached by two paths reports under the first that watched it: the real
  // path, which the index keeps too, goes first.
  std::vector<std::filesystem::path> paths;
  for (const WorkspaceFolder& folder : *folders) {
    if (auto path = file_uri_to_path(folder.uri)) paths.push_back(std::move(*path));
  }
  std::stable_partition(paths.begin(), paths.end(), is_real_path);

  bool watched = false;
  for (const std::filesystem::path& path : paths) {
    const std::string shown = workspace::path_to_slash_string(path);
    if (auto failed = watching->watcher->watch(path)) {
      log_line("[LSP] fs watcher failed on " + shown + ": " + *failed);
      continue;
    }
    log_line("[LSP] fs watcher watching " + shown);
    watched = true;
  }
  // Leaving here drops the new watch and keeps the one already stored.
  if (!watched) return;

  // Started only after the folders are watched; reports that came in meanwhile wait in the queue.
  watching->loop = std::thread([&server, w = watching.get()] { w->run(server); });
  std::shared_ptr<FileWatching> replaced;
  {
    std::lock_guard lock(server.file_watcher.mutex);
    replaced = std::exchange(server.file_watcher.value, std::move(watching));
  }
  // `replaced` goes here, outside the lock: its watcher stops and its loop ends.
}

}  // namespace zymc::lsp
