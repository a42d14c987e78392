/*
 * Turns inotify events on directory trees into WatchEvents. watch sets one watch per directory; a
 * thread owned by the object polls the queue, finds the directory of each event in watched_, joins
 * the name to it and calls the handler on that same thread. Callers of watch and the thread share
 * watched_, so mutex_ guards it, and it is not held while the handler runs.
 */
#include "lsp/file_watcher.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>

#include "lsp/server.hpp"
#include "workspace/paths.hpp"
#include "workspace/walk.hpp"

namespace zymc::lsp {

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t kDirectoryMask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB |
                                         IN_MOVED_FROM | IN_MOVED_TO | IN_ONLYDIR | IN_DONT_FOLLOW | IN_EXCL_UNLINK;

std::string reason(int error) { return std::system_category().message(error); }

std::string display(const fs::path& path) { return workspace::path_to_slash_string(path); }

}  // namespace

std::variant<std::unique_ptr<FileWatcher>, std::string> FileWatcher::create(Handler on_event) {
  const int inotify_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (inotify_fd < 0) return reason(errno);
  const int wake_fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (wake_fd < 0) {
    // Saved first, because close may overwrite errno.
    const int error = errno;
    ::close(inotify_fd);
    return reason(error);
  }
  return std::unique_ptr<FileWatcher>(new FileWatcher(inotify_fd, wake_fd, std::move(on_event)));
}

FileWatcher::FileWatcher(int inotify_fd, int wake_fd, Handler on_event)
    : inotify_fd_(inotify_fd), wake_fd_(wake_fd), on_event_(std::move(on_event)) {
  // Started last, since run uses the descriptors and the handler at once.
  thread_ = std::thread([this] { run(); });
}

FileWatcher::~FileWatcher() {
  const std::uint64_t one = 1;
  while (::write(wake_fd_, &one, sizeof one) < 0 && errno == EINTR) {
  }
  // The thread uses both descriptors until it sees the wake-up, so they are closed only after the
  // join. The handler must not destroy the watcher, or the thread would be joining itself.
  thread_.join();
  ::close(inotify_fd_);
  ::close(wake_fd_);
}

std::optional<std::string> FileWatcher::watch(const fs::path& dir) { return add_tree(dir, false); }

std::optional<std::string> FileWatcher::add_tree(const fs::path& dir, bool report_files) {
  const auto add = [this](const fs::path& path) -> std::optional<std::string> {
    // For a directory already watched inotify gives the same number again, so its entry takes the
    // new path and is not doubled.
    const int wd = inotify_add_watch(inotify_fd_, path.c_str(), kDirectoryMask);
    if (wd < 0) return reason(errno);
    std::lock_guard lock(mutex_);
    watched_[wd] = path;
    return std::nullopt;
  };
  // The watch on `dir` comes before the walk, so an entry that appears meanwhile is not missed; it
  // may be reported twice, by the walk and by its own event.
  if (auto failed = add(dir)) return failed;
  workspace::walk_tree(dir, workspace::kNoDepthLimit, [&](const workspace::WalkEntry& e) {
    if (e.depth == 0) return workspace::WalkAction::Continue;
    if (!e.is_dir) {
      if (report_files) emit(WatchEvent::Kind::Created, e.path);
      return workspace::WalkAction::Continue;
    }
    // Only a failure on `dir` itself is returned to the caller. One further down is logged and
    // costs just that subtree.
    if (auto failed = add(e.path)) {
      log_line("[LSP] fs watcher failed on " + display(e.path) + ": " + *failed);
      return workspace::WalkAction::SkipDirectory;
    }
    return workspace::WalkAction::Continue;
  });
  return std::nullopt;
}

void FileWatcher::remove_tree(const fs::path& dir) {
  std::lock_guard lock(mutex_);
  for (auto it = watched_.begin(); it != watched_.end();) {
    if (workspace::path_starts_with(it->second, dir)) {
      // A kernel watch follows the directory, not its path, so without this a directory moved away
      // would go on reporting under its old name. The IN_IGNORED that this call queues finds no
      // entry later and is skipped.
      inotify_rm_watch(inotify_fd_, it->first);
      it = watched_.erase(it);
    } else {
      ++it;
    }
  }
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
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      log_line("[LSP] fs watcher event error: " + reason(errno));
      return;
    }
    // Looked at before the inotify descriptor, so on destruction events still in the queue are
    // left unread.
    if (fds[1].revents != 0) return;
    if ((fds[0].revents & POLLIN) != 0) read_events();
    if ((fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return;
  }
}

void FileWatcher::read_events() {
  alignas(inotify_event) char buffer[64 * 1024];
  while (true) {
    const ssize_t n = ::read(inotify_fd_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    // The descriptor is non-blocking: once the queue is empty the read fails with EAGAIN, which
    // ends the loop and goes back to poll.
    if (n <= 0) return;
    for (const char* p = buffer; p < buffer + n;) {
      const auto* ev = reinterpret_cast<const inotify_event*>(p);
      // `len` counts the name with its padding: after the 16-byte header, a `len` of 16 puts the
      // next event 32 bytes on. Stepping here, before the checks, lets each `continue` below move
      // on to the next event.
      p += sizeof(inotify_event) + ev->len;
      // An overflow belongs to no watch and carries the number -1, so it has to be handled before
      // the lookup, which would drop it.
      if ((ev->mask & IN_Q_OVERFLOW) != 0) {
        log_line("[LSP] fs watcher event error: the event queue overflowed, changes were lost");
        on_event_(WatchEvent{WatchEvent::Kind::Lost, {}});
        continue;
      }
      fs::path dir;
      {
        std::lock_guard lock(mutex_);
        auto it = watched_.find(ev->wd);
        if (it == watched_.end()) continue;
        // The kernel has already ended this watch, for instance because the directory was deleted,
        // so only the entry is left to remove.
        if ((ev->mask & IN_IGNORED) != 0) {
          watched_.erase(it);
          continue;
        }
        // Copied so that the lock can end here: add_tree and remove_tree below take the same
        // mutex.
        dir = it->second;
      }
      if (ev->len == 0) continue;  // about the watched directory itself
      const fs::path path = dir / ev->name;
      const bool is_dir = (ev->mask & IN_ISDIR) != 0;
      if ((ev->mask & (IN_CREATE | IN_MOVED_TO)) != 0) {
        // A move within the watched trees arrives as two Renamed events of one path each, the old
        // path from IN_MOVED_FROM and the new one here.
        emit((ev->mask & IN_CREATE) != 0 ? WatchEvent::Kind::Created : WatchEvent::Kind::Renamed, path);
        if (is_dir) {
          // Files may have landed in the new directory before its watch was set, so those found in
          // it are reported as Created. A directory that is already gone again is no failure worth
          // logging.
          if (auto failed = add_tree(path, true); failed && *failed != reason(ENOENT)) {
            log_line("[LSP] fs watcher failed on " + display(path) + ": " + *failed);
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
    }
  }
}

}  // namespace zymc::lsp
