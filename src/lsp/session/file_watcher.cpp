/*
 * Keeps an inotify watch on each directory of the given trees and turns kernel events into
 * callbacks, with a table of file stamps standing in where a watch fails. One thread sleeps in
 * poll on the inotify descriptor and on an eventfd that wakes it, with a timeout only while some
 * directory is unwatched. Whatever changes the set of watched directories holds tree_mutex_ for
 * the whole step and takes mutex_ inside it just for access to the tables. The handler is called
 * with tree_mutex_ held but mutex_ free, so a handler that called `watch` would deadlock.
 */
#include "lsp/session/file_watcher.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <system_error>

#include "lsp/server.hpp"
#include "workspace/paths.hpp"

namespace zymc::lsp {

namespace fs = std::filesystem;

namespace {

// IN_ATTRIB also reports a change of permissions, which lets a directory that could not be read be
// tried again at once. IN_ONLYDIR makes the watch fail on anything but a directory, and
// IN_EXCL_UNLINK ends the reports for files already unlinked but still open.
constexpr std::uint32_t kDirectoryMask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB |
                                         IN_MOVED_FROM | IN_MOVED_TO | IN_ONLYDIR | IN_EXCL_UNLINK;

// A check that takes long is followed by a pause this many times as long.
constexpr int kCheckPauseFactor = 20;

// The error the watch count limit stands for.
constexpr int kOutOfWatches = ENOSPC;

// The text also serves as the identity of the error: callers compare it with reason(ENOENT) or
// reason(kOutOfWatches), so one code must give one text.
std::string reason(int error) {
  if (error == kOutOfWatches) return "the limit on file watches is reached (fs.inotify.max_user_watches)";
  return std::system_category().message(error);
}

std::string display(const fs::path& path) { return workspace::path_to_slash_string(path); }

}  // namespace

std::variant<std::unique_ptr<FileWatcher>, std::string> FileWatcher::create(Handler on_event, WatchOptions options) {
  const int inotify_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (inotify_fd < 0) return reason(errno);
  const int wake_fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (wake_fd < 0) {
    // Saved first, since close may overwrite errno.
    const int error = errno;
    ::close(inotify_fd);
    return reason(error);
  }
  return std::unique_ptr<FileWatcher>(new FileWatcher(inotify_fd, wake_fd, std::move(on_event), std::move(options)));
}

FileWatcher::FileWatcher(int inotify_fd, int wake_fd, Handler on_event, WatchOptions options)
    : inotify_fd_(inotify_fd), wake_fd_(wake_fd), on_event_(std::move(on_event)), options_(std::move(options)) {
  thread_ = std::thread([this] { run(); });
}

FileWatcher::~FileWatcher() {
  // The flag is set before the wake, so the thread finds it once poll returns. The join comes
  // before the closes, because the thread may still be using both descriptors.
  stopping_ = true;
  const std::uint64_t one = 1;
  while (::write(wake_fd_, &one, sizeof one) < 0 && errno == EINTR) {
  }
  thread_.join();
  ::close(inotify_fd_);
  ::close(wake_fd_);
}

std::optional<std::string> FileWatcher::watch(const fs::path& dir) {
  std::lock_guard tree(tree_mutex_);
  const std::optional<std::string> failed = add_tree(dir, false, true);
  if (!failed) return std::nullopt;
  // A missing path goes back to the caller as an error, while a directory that exists but refuses
  // its watch counts as success and goes on the timer.
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) return failed;
  leave_unwatched(dir, *failed, false);
  return std::nullopt;
}

std::size_t FileWatcher::unwatched_count() const {
  std::lock_guard lock(mutex_);
  return unwatched_.size();
}

std::optional<std::string> FileWatcher::add(const fs::path& dir, bool follow_link) {
  std::lock_guard lock(mutex_);
  if (watched_.size() >= options_.max_watches) return reason(kOutOfWatches);
  const int wd = inotify_add_watch(inotify_fd_, dir.c_str(), kDirectoryMask | (follow_link ? 0 : IN_DONT_FOLLOW));
  if (wd < 0) return reason(errno);
  // A directory reached by two paths (a folder and a link to it) keeps the first.
  watched_.emplace(wd, dir);
  return std::nullopt;
}

std::optional<std::string> FileWatcher::add_tree(const fs::path& dir, bool report_files, bool follow_link) {
  if (auto failed = add(dir, follow_link)) return failed;
  workspace::walk_tree(dir, workspace::kNoDepthLimit, [&](const workspace::WalkEntry& e) {
    if (e.depth == 0) return workspace::WalkAction::Continue;
    if (!e.is_dir) {
      if (report_files) emit(WatchEvent::Kind::Created, e.path);
      return workspace::WalkAction::Continue;
    }
    if (workspace::on_pseudo_file_system(e.path)) return workspace::WalkAction::SkipDirectory;
    // The watch is set before the walk goes into the directory, so a file made meanwhile is seen
    // by one or the other. A directory that vanished (ENOENT) is dropped silently; one that fails
    // otherwise goes on the timer with its whole subtree, which is why the walk skips it.
    if (auto failed = add(e.path, false)) {
      if (*failed != reason(ENOENT)) leave_unwatched(e.path, *failed, report_files);
      return workspace::WalkAction::SkipDirectory;
    }
    return workspace::WalkAction::Continue;
  });
  return std::nullopt;
}

// Forgets the watches and timer entries at or below `dir`. A watch follows the directory and not
// its path, so one left in place would go on reporting under the old name; after a move within the
// tree, `add` would get the same descriptor back and keep the old path.
void FileWatcher::remove_tree(const fs::path& dir) {
  std::lock_guard lock(mutex_);
  for (auto it = watched_.begin(); it != watched_.end();) {
    if (workspace::path_starts_with(it->second, dir)) {
      inotify_rm_watch(inotify_fd_, it->first);
      it = watched_.erase(it);
    } else {
      ++it;
    }
  }
  std::erase_if(unwatched_, [&](const auto& entry) { return workspace::path_starts_with(entry.first, dir); });
}

void FileWatcher::leave_unwatched(const fs::path& dir, const std::string& why, bool report_files) {
  log_line("[LSP] fs watcher failed on " + display(dir) + ": " + why + "; checking it for changes on a timer");
  Snapshot files = snapshot(dir);
  if (report_files) {
    for (const auto& [path, stamp] : files) emit(WatchEvent::Kind::Created, path);
  }
  {
    std::lock_guard lock(mutex_);
    // Only the first entry starts the timer; later ones join it, so a run of failures does not
    // push the check back.
    if (unwatched_.empty()) next_check_ = std::chrono::steady_clock::now() + options_.check_interval;
    unwatched_[dir] = std::move(files);
  }
  if (why == reason(kOutOfWatches)) on_event_(WatchEvent{WatchEvent::Kind::OutOfWatches, {dir}});
  // The thread learns that it has a timer to keep.
  const std::uint64_t one = 1;
  while (::write(wake_fd_, &one, sizeof one) < 0 && errno == EINTR) {
  }
}

bool FileWatcher::is_unwatched(const fs::path& dir) const {
  std::lock_guard lock(mutex_);
  return unwatched_.contains(dir);
}

FileWatcher::Snapshot FileWatcher::snapshot(const fs::path& dir) const {
  Snapshot files;
  workspace::walk_tree(dir, workspace::kNoDepthLimit, [&](const workspace::WalkEntry& e) {
    if (e.depth == 0 || e.is_dir) return workspace::WalkAction::Continue;
    if (!options_.checked_file || options_.checked_file(e.path)) files.emplace(e.path, workspace::stamp_file(e.path));
    return workspace::WalkAction::Continue;
  });
  return files;
}

void FileWatcher::recheck(const fs::path& dir) {
  Snapshot before;
  {
    std::lock_guard lock(mutex_);
    auto it = unwatched_.find(dir);
    if (it == unwatched_.end()) return;
    before = std::move(it->second);
    unwatched_.erase(it);
  }
  // The watch first: what changes after it is reported by the watch, what changed before
  // it by the comparison (a change in between, by both).
  const std::optional<std::string> failed = add_tree(dir, false);
  Snapshot now = snapshot(dir);
  // With a and b before, and a (new stamp) and c now, this reports a as changed and c as created,
  // then b as removed.
  for (const auto& [path, stamp] : now) {
    auto it = before.find(path);
    if (it == before.end()) {
      emit(WatchEvent::Kind::Created, path);
    } else if (!(it->second == stamp)) {
      emit(WatchEvent::Kind::Changed, path);
    }
  }
  for (const auto& [path, stamp] : before) {
    if (!now.contains(path)) emit(WatchEvent::Kind::Removed, path);
  }
  if (!failed) {
    log_line("[LSP] fs watcher watching " + display(dir));
    return;
  }
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) return;
  std::lock_guard lock(mutex_);
  unwatched_[dir] = std::move(now);
}

void FileWatcher::check_unwatched() {
  std::lock_guard tree(tree_mutex_);
  std::vector<fs::path> dirs;
  {
    std::lock_guard lock(mutex_);
    // Copied, since recheck takes mutex_ itself and erases and inserts entries of this table.
    for (const auto& [dir, files] : unwatched_) dirs.push_back(dir);
  }
  for (const fs::path& dir : dirs) recheck(dir);
}

void FileWatcher::emit(WatchEvent::Kind kind, fs::path path) {
  WatchEvent event;
  event.kind = kind;
  event.paths.push_back(std::move(path));
  on_event_(std::move(event));
}

void FileWatcher::run() {
  pollfd fds[2] = {{inotify_fd_, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
  while (true) {
    int timeout = -1;
    {
      std::lock_guard lock(mutex_);
      if (!unwatched_.empty()) {
        // Rounded up so that poll does not return just before the check is due: 0.4 ms left gives
        // 1 ms, not 0. An overdue check gives 0, and the cap of one day fits an int.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(next_check_ - std::chrono::steady_clock::now());
        timeout = static_cast<int>(std::clamp<std::int64_t>(left.count(), 0, 24 * 3600 * 1000));
      }
    }
    if (::poll(fds, 2, timeout) < 0) {
      if (errno == EINTR) continue;
      log_line("[LSP] fs watcher event error: " + reason(errno));
      return;
    }
    if (fds[1].revents != 0) {
      // Reading resets the eventfd counter; otherwise poll would return at once each time. A wake
      // without stopping_ comes from leave_unwatched and serves to have the timeout worked out
      // anew.
      std::uint64_t count = 0;
      while (::read(wake_fd_, &count, sizeof count) < 0 && errno == EINTR) {
      }
      if (stopping_) return;
    }
    if ((fds[0].revents & POLLIN) != 0) read_events();
    if ((fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return;

    bool due = false;
    {
      std::lock_guard lock(mutex_);
      due = !unwatched_.empty() && std::chrono::steady_clock::now() >= next_check_;
    }
    if (!due) continue;
    const auto start = std::chrono::steady_clock::now();
    check_unwatched();
    const auto end = std::chrono::steady_clock::now();
    std::lock_guard lock(mutex_);
    // Counted from the end of the check: with the default interval of 1 s, a check of 10 ms is
    // followed by a pause of 1 s, one of 200 ms by 4 s.
    next_check_ = end + std::max<std::chrono::steady_clock::duration>(options_.check_interval,
                                                                      (end - start) * kCheckPauseFactor);
  }
}

void FileWatcher::read_events() {
  std::lock_guard tree(tree_mutex_);
  alignas(inotify_event) char buffer[64 * 1024];
  while (true) {
    const ssize_t n = ::read(inotify_fd_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    for (const char* p = buffer; p < buffer + n;) {
      const auto* ev = reinterpret_cast<const inotify_event*>(p);
      // Advanced before any `continue` below. `len` counts the padding after the name, so the next
      // event starts right behind it.
      p += sizeof(inotify_event) + ev->len;
      // An overflow carries the descriptor -1, which the lookup below would drop, so it is handled
      // first.
      if ((ev->mask & IN_Q_OVERFLOW) != 0) {
        log_line("[LSP] fs watcher event error: the event queue overflowed, changes were lost");
        on_event_(WatchEvent{WatchEvent::Kind::Lost, {}});
        continue;
      }
      fs::path dir;
      {
        std::lock_guard lock(mutex_);
        auto it = watched_.find(ev->wd);
        // Events queued before remove_tree dropped the watch still arrive here; their path no
        // longer holds.
        if (it == watched_.end()) continue;
        if ((ev->mask & IN_IGNORED) != 0) {
          watched_.erase(it);
          continue;
        }
        dir = it->second;
      }
      if (ev->len == 0) continue;  // about the watched directory itself
      const fs::path path = dir / ev->name;
      const bool is_dir = (ev->mask & IN_ISDIR) != 0;
      if ((ev->mask & (IN_CREATE | IN_MOVED_TO)) != 0) {
        emit((ev->mask & IN_CREATE) != 0 ? WatchEvent::Kind::Created : WatchEvent::Kind::Renamed, path);
        if (is_dir && !workspace::on_pseudo_file_system(path)) {
          if (auto failed = add_tree(path, true); failed && *failed != reason(ENOENT)) {
            leave_unwatched(path, *failed, true);
          }
        }
      }
      if ((ev->mask & IN_MOVED_FROM) != 0) {
        emit(WatchEvent::Kind::Renamed, path);
        if (is_dir) {
          // What the directory held left with it, unlisted.
          remove_tree(path);
          on_event_(WatchEvent{WatchEvent::Kind::Lost, {}});
        }
      }
      if ((ev->mask & IN_DELETE) != 0) emit(WatchEvent::Kind::Removed, path);
      if ((ev->mask & (IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB)) != 0) emit(WatchEvent::Kind::Changed, path);
      // A directory on the timer whose entry changed (made readable, removed) is checked
      // at once.
      if (is_dir && is_unwatched(path)) recheck(path);
    }
  }
}

}  // namespace zymc::lsp
