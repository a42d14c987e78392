// The server's own watch of the client's workspace folders: an inotify watcher started by
// the initialized notification, whose reports are gathered in batches (150 ms from the first
// report of a batch), cut down to ZYM.md and ".zymcignore" files and handed to
// `did_change_watched_files` as if the client had sent them. Reports lost by the system
// (a full event queue, a directory moved out of the tree) are answered with a rescan.
// Folders the system gives no watch to (its limit on watches is reached) are checked for
// changes on a timer instead, and the user is told so once.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "json/json.hpp"
#include "lsp/server.hpp"
#include "lsp/session/file_watcher.hpp"

namespace zymc::lsp {

inline constexpr std::chrono::milliseconds kWatchBatchPause{150};

// What one batch of reports asks for: the protocol's file events (each (URI, type) pair
// once, at its first place), whether reports were lost, and how many directories were left
// unwatched for want of watches.
struct WatchBatch {
  Json changes = Json::array();
  bool lost = false;
  std::size_t out_of_watches = 0;
};

// The names the server follows: ZYM.md files and ".zymcignore" files.
bool followed_file(const std::filesystem::path& path);

// The window/showMessage text that tells the user that `count` folders are not watched.
std::string out_of_watches_message(std::size_t count);

// Created and renamed entries become Created (both names of a rename), changed ones
// Changed, removed ones Deleted; only paths that end in ".zym.md" or name a ".zymcignore"
// file are kept.
WatchBatch batch_changes(const std::vector<WatchEvent>& events);

// One watcher, the queue its thread fills, and the loop that empties it. Going away stops
// the watcher, then the loop (a batch in progress is finished first).
struct FileWatching {
  FileWatching() = default;
  FileWatching(const FileWatching&) = delete;
  FileWatching& operator=(const FileWatching&) = delete;
  ~FileWatching();

  void push(WatchEvent event);
  void run(LspServer& server);

  std::mutex mutex;
  std::condition_variable wake;
  std::deque<WatchEvent> queue;
  bool closed = false;
  bool told_out_of_watches = false;  // the loop's own
  std::unique_ptr<FileWatcher> watcher;
  std::thread loop;
};

// Watches every workspace folder with a local path ("[LSP] fs watcher watching PATH"),
// those given by their real path first, each directory once (a folder reached again
// through a link adds nothing); when at least one is followed, the new watch replaces the
// one stored in `server.file_watcher` and its loop starts. Without a folder list nothing
// happens.
void start_file_watcher(LspServer& server, WatchOptions options = {});

}  // namespace zymc::lsp
