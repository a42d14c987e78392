// A recursive watch of directory trees with Linux inotify: one watch per directory,
// directories that appear later watched as they appear (and read for the files made in
// them before their watch), reports handed to a callback on the watcher's own thread.
// A directory that cannot be watched (the system's limit on watches is reached, or it
// cannot be read yet) is checked on a timer instead: its files are compared with what
// they were at the last check, the differences are reported like the watch's own, and its
// watch is tried again each time, so that it is watched once it can be.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "workspace/walk.hpp"

namespace zymc::lsp {

struct WatchEvent {
  enum class Kind {
    Created,  // a new entry
    Changed,  // an entry's data or metadata changed
    Renamed,  // an entry got a new name: its old and its new name, each in an event of its own
    Removed,  // an entry was removed
    Lost,     // changes were lost (the queue overflowed, or a directory left the tree)
    // Directories left unwatched because the limit on watches was reached (they are
    // checked on the timer from now on); `paths` names them.
    OutOfWatches,
  };
  Kind kind = Kind::Changed;
  std::vector<std::filesystem::path> paths;  // absolute; none for Lost
};

struct WatchOptions {
  // The most directories watched at once; beyond it a directory fares as when the system's
  // limit is reached. (The system's own limit applies in any case.)
  std::size_t max_watches = std::numeric_limits<std::size_t>::max();
  // The least pause between two checks of the directories that are not watched; a check
  // that takes long makes the pause ten times as long as the check.
  std::chrono::milliseconds check_interval{1000};
  // The files whose changes a check reports (every file when empty).
  std::function<bool(const std::filesystem::path&)> checked_file;
};

class FileWatcher {
 public:
  using Handler = std::function<void(WatchEvent)>;

  // Starts an inotify instance and its thread, or gives the system's reason why not.
  // `on_event` runs on the watcher's thread (or on a thread that calls `watch` or
  // `check_unwatched`) and must not wait for long nor call the watcher.
  static std::variant<std::unique_ptr<FileWatcher>, std::string> create(Handler on_event,
                                                                        WatchOptions options = {});

  // Wakes the thread, joins it and closes the descriptors.
  ~FileWatcher();
  FileWatcher(const FileWatcher&) = delete;
  FileWatcher& operator=(const FileWatcher&) = delete;

  // Watches `dir` (a symbolic link to a directory is followed) and every directory below
  // it (links are not followed there). Gives the reason when `dir` is missing or no
  // directory. A directory that cannot be watched, `dir` itself included, is logged as
  // "[LSP] fs watcher failed on PATH: REASON" and checked on the timer.
  std::optional<std::string> watch(const std::filesystem::path& dir);

  // Checks every directory that is not watched now, as the timer does.
  void check_unwatched();

  // The number of directories checked on the timer.
  std::size_t unwatched_count() const;

 private:
  // The files of an unwatched tree (those `checked_file` takes) and their stamps.
  using Snapshot = std::map<std::filesystem::path, workspace::FileStamp>;

  FileWatcher(int inotify_fd, int wake_fd, Handler on_event, WatchOptions options);
  void run();
  void read_events();
  // Adds a watch to `dir`, or gives the reason why it cannot be added.
  std::optional<std::string> add(const std::filesystem::path& dir, bool follow_link);
  // Adds watches to `dir` and the directories below it; with `report_files`, every file
  // found below it is reported as created (it may have been made before the watch). A
  // directory below it that cannot be watched is checked on the timer; `dir` itself is
  // left to the caller.
  std::optional<std::string> add_tree(const std::filesystem::path& dir, bool report_files, bool follow_link = false);
  void remove_tree(const std::filesystem::path& dir);
  // Puts a directory that could not be watched on the timer; with `report_files`, its
  // files are reported as created.
  void leave_unwatched(const std::filesystem::path& dir, const std::string& reason, bool report_files);
  // Tries the watch of an unwatched directory again and reports what changed below it
  // since its last check; it stays on the timer while it cannot be watched.
  void recheck(const std::filesystem::path& dir);
  bool is_unwatched(const std::filesystem::path& dir) const;
  Snapshot snapshot(const std::filesystem::path& dir) const;
  void emit(WatchEvent::Kind kind, std::filesystem::path path);

  int inotify_fd_;
  int wake_fd_;
  Handler on_event_;
  WatchOptions options_;
  std::atomic<bool> stopping_{false};
  std::mutex tree_mutex_;                           // one change of the watched trees at a time
  mutable std::mutex mutex_;                        // guards the tables below
  std::map<int, std::filesystem::path> watched_;    // watch descriptor -> directory
  std::map<std::filesystem::path, Snapshot> unwatched_;  // directory on the timer -> its files
  std::chrono::steady_clock::time_point next_check_;
  std::thread thread_;
};

}  // namespace zymc::lsp
