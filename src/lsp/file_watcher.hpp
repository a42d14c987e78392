// A recursive watch of directory trees with Linux inotify: one watch per directory,
// directories that appear later watched as they appear (and read for the files made in
// them before their watch), reports handed to a callback on the watcher's own thread.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

namespace zymc::lsp {

struct WatchEvent {
  enum class Kind {
    Created,  // a new entry
    Changed,  // an entry's data or metadata changed
    Renamed,  // an entry got a new name: its old and its new name, each in an event of its own
    Removed,  // an entry was removed
    Lost,     // changes were lost (the queue overflowed, or a directory left the tree)
  };
  Kind kind = Kind::Changed;
  std::vector<std::filesystem::path> paths;  // absolute; none for Lost
};

class FileWatcher {
 public:
  using Handler = std::function<void(WatchEvent)>;

  // Starts an inotify instance and its thread, or gives the system's reason why not.
  // `on_event` runs on the watcher's thread and must not wait for long.
  static std::variant<std::unique_ptr<FileWatcher>, std::string> create(Handler on_event);

  // Wakes the thread, joins it and closes the descriptors.
  ~FileWatcher();
  FileWatcher(const FileWatcher&) = delete;
  FileWatcher& operator=(const FileWatcher&) = delete;

  // Watches `dir` and every directory below it (symbolic links are not followed). Gives
  // the reason when `dir` itself cannot be watched; a directory below it that cannot be
  // watched is logged as "[LSP] fs watcher failed on PATH: REASON".
  std::optional<std::string> watch(const std::filesystem::path& dir);

 private:
  FileWatcher(int inotify_fd, int wake_fd, Handler on_event);
  void run();
  void read_events();
  // Adds watches to `dir` and the directories below it; with `report_files`, every file
  // found below it is reported as created (it may have been made before the watch).
  std::optional<std::string> add_tree(const std::filesystem::path& dir, bool report_files);
  void remove_tree(const std::filesystem::path& dir);
  void emit(WatchEvent::Kind kind, std::filesystem::path path);

  int inotify_fd_;
  int wake_fd_;
  Handler on_event_;
  std::mutex mutex_;                             // guards the watch table
  std::map<int, std::filesystem::path> watched_;  // watch descriptor -> directory
  std::thread thread_;
};

}  // namespace zymc::lsp
