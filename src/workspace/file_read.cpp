#include "workspace/file_read.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "unicode/unicode.hpp"
#include "workspace/paths.hpp"

namespace zymc::workspace {

namespace fs = std::filesystem;

namespace {

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

// Where the file held by `fd` lies, as the kernel resolved it when it was opened.
std::optional<fs::path> opened_path(int fd) {
  std::error_code ec;
  fs::path path = fs::read_symlink("/proc/self/fd/" + std::to_string(fd), ec);
  if (ec) return std::nullopt;
  return path;
}

}  // namespace

bool read_to_end(int fd, std::string& text) {
  // A regular file's size is known: room for all of it is made at once.
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
    text.reserve(text.size() + static_cast<std::size_t>(info.st_size) + 1);
  }
  char buf[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return true;
    text.append(buf, static_cast<std::size_t>(n));
  }
}

namespace {

enum class ReadFailure { None, Gone, NotRegular, Outside, Unreadable, NotUtf8 };

// Reads the file as `read_utf8_file` does, saying why it failed (and the errno of an
// unreadable file).
ReadFailure read_checked(const fs::path& path, const fs::path& canonical_within, std::string& text, int& error) {
  // Not blocking: opening a pipe must not wait for a writer (it is refused below).
  constexpr int kFlags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  bool through_link = false;
  int fd = ::open(path.c_str(), kFlags | O_NOFOLLOW);
  if (fd < 0 && errno == ELOOP) {
    through_link = true;
    fd = ::open(path.c_str(), kFlags);
  }
  if (fd < 0) {
    error = errno;
    if (error == ENOENT || error == ENOTDIR) return ReadFailure::Gone;
    // A link that cannot be followed leads nowhere inside.
    if (through_link && error == ELOOP) return ReadFailure::Outside;
    struct stat info {};
    // What cannot be opened is no regular file when it is known to be none.
    if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) return ReadFailure::NotRegular;
    return ReadFailure::Unreadable;
  }
  const Descriptor file(fd);

  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    error = errno;
    return ReadFailure::Unreadable;
  }
  if (!S_ISREG(info.st_mode)) return ReadFailure::NotRegular;
  // Without the kernel's view of the descriptor (no /proc) only a path free of links at
  // its end is read.
  const std::optional<fs::path> opened = opened_path(fd);
  if (opened ? !path_starts_with(*opened, canonical_within) : through_link) return ReadFailure::Outside;

  if (!read_to_end(fd, text)) {
    error = errno;
    return ReadFailure::Unreadable;
  }
  if (!unicode::is_valid_utf8(text)) return ReadFailure::NotUtf8;
  return ReadFailure::None;
}

}  // namespace

std::optional<std::string> read_utf8_file(const fs::path& path, const fs::path& canonical_within) {
  std::string text;
  int error = 0;
  if (read_checked(path, canonical_within, text, error) != ReadFailure::None) return std::nullopt;
  return text;
}

std::optional<UnreadFile> why_unread(const fs::path& path, const fs::path& canonical_within) {
  std::string text;
  int error = 0;
  switch (read_checked(path, canonical_within, text, error)) {
    case ReadFailure::NotUtf8:
      return UnreadFile{true, {}};
    case ReadFailure::Unreadable:
      return UnreadFile{false, std::system_category().message(error)};
    default:
      return std::nullopt;
  }
}

}  // namespace zymc::workspace
