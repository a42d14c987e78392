#include "cli/process.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <atomic>
#include <mutex>

#include "unicode/unicode.hpp"
#include "workspace/file_read.hpp"

namespace zymc::cli {

namespace {

constexpr const char* kInvalidUtf8 = "stream did not contain valid UTF-8";

std::string errno_text(int err) { return std::strerror(err); }

// Reads everything from `fd`.
IoResult read_all(int fd) {
  IoResult result;
  if (!workspace::read_to_end(fd, result.text)) {
    result.error = errno_text(errno);
    result.text.clear();
    return result;
  }
  if (!unicode::is_valid_utf8(result.text)) {
    result.error = kInvalidUtf8;
    result.text.clear();
    return result;
  }
  result.ok = true;
  return result;
}

// Writes all of `text`, retrying interrupted and partial writes; false with errno set.
bool write_all(int fd, std::string_view text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

int report_fatal(std::string_view message, const std::optional<std::string>& cause) {
  std::string line(message);
  if (cause) line += ": " + *cause;
  return report_failure(kFatalStatus, line);
}

int report_failure(int status, std::string_view message) {
  std::fflush(stdout);
  std::string line(message);
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
  return status;
}

void keep_value(std::shared_ptr<void> value) {
  // Reachable from here until the process ends, and never freed.
  static std::mutex mutex;
  static auto* kept = new std::vector<std::shared_ptr<void>>();
  std::lock_guard lock(mutex);
  kept->push_back(std::move(value));
}

IoResult read_text_file(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return IoResult{false, "", errno_text(errno)};
  IoResult result = read_all(fd);
  ::close(fd);
  return result;
}

IoResult read_stdin_text() { return read_all(STDIN_FILENO); }

IoResult write_text_file(const std::string& path, std::string_view text) {
  struct stat target {};
  const bool exists = ::stat(path.c_str(), &target) == 0;
  // Not a regular file (a terminal, a pipe, /dev/null): there is nothing to replace, the
  // text is written into it.
  if (exists && !S_ISREG(target.st_mode)) {
    int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) return IoResult{false, "", errno_text(errno)};
    const int err = write_all(fd, text) ? 0 : errno;
    if (::close(fd) != 0 && err == 0) return IoResult{false, "", errno_text(errno)};
    if (err != 0) return IoResult{false, "", errno_text(err)};
    return IoResult{true, "", ""};
  }

  // A regular file is replaced whole or not at all: the text goes to a new file beside it
  // (beside the file a link names, so that the link stays), which is renamed over the
  // target once written out, and removed on any failure.
  std::string final_path = path;
  if (exists) {
    if (char* real = ::realpath(path.c_str(), nullptr)) {
      final_path = real;
      std::free(real);
    }
  }
  const std::size_t slash = final_path.rfind('/');
  const std::string dir = slash == std::string::npos ? "" : final_path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? final_path : final_path.substr(slash + 1);
  std::string temp;
  int fd = -1;
  for (unsigned attempt = 0; fd < 0; ++attempt) {
    temp = dir + "." + name + ".zymc-" + std::to_string(::getpid()) + "-" + std::to_string(attempt);
    // Created like any new file (0666 less the umask), never over an existing one.
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && (errno != EEXIST || attempt == 100)) return IoResult{false, "", errno_text(errno)};
  }
  int err = 0;
  if (exists && ::fchmod(fd, target.st_mode & 07777) != 0) err = errno;
  if (err == 0 && !write_all(fd, text)) err = errno;
  if (err == 0 && ::fsync(fd) != 0) err = errno;
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err == 0 && ::rename(temp.c_str(), final_path.c_str()) != 0) err = errno;
  if (err != 0) {
    ::unlink(temp.c_str());
    return IoResult{false, "", errno_text(err)};
  }
  return IoResult{true, "", ""};
}

std::optional<std::string> input_file_text(const std::string& path) {
  IoResult r = read_text_file(path);
  if (!r.ok) {
    report_fatal("Failed to read input file", r.error);
    return std::nullopt;
  }
  return std::move(r.text);
}

std::optional<std::string> stdin_text() {
  IoResult r = read_stdin_text();
  if (!r.ok) {
    report_fatal("Failed to read stdin", r.error);
    return std::nullopt;
  }
  return std::move(r.text);
}

bool output_file_write(const std::string& path, std::string_view text) {
  IoResult r = write_text_file(path, text);
  if (!r.ok) report_fatal("Failed to write output file", r.error);
  return r.ok;
}

bool write_stdout(std::string_view text) {
  static std::atomic<bool> failed{false};
  if (failed.load()) return false;
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
    const int err = errno;
    if (!failed.exchange(true)) report_fatal("Failed to write to stdout", errno_text(err));
    return false;
  }
  return true;
}

}  // namespace zymc::cli
