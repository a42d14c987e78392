/*
 * Reads and writes whole texts for the subcommands and reports failures on standard error. The
 * lower layer returns an IoResult with an error text; the upper one prints that text and returns
 * just an empty optional or false, so a caller only has to return its status. FileWriter runs
 * open, write, commit, and fail undoes whatever was begun; OutputFile wraps it, opening late and
 * reporting once.
 */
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
  // The result is all or nothing: on a read error or invalid UTF-8 the partial text is cleared.
  // Validity is checked on the whole text, since a character may be split between two reads.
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
    // A write may take fewer bytes than asked. If 4 of 10 go out, done becomes 4 and the next call
    // offers the remaining 6.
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
  // Flushes standard output first, so that when both streams share a terminal the error line
  // follows the output it refers to.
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
  // Only the pointer is static, so no destructor runs on the vector at exit. The lock covers calls
  // from several threads.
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

// An open descriptor here means commit was not reached: the half-written temporary file goes and
// the target stays as it was.
FileWriter::~FileWriter() {
  if (fd_ < 0) return;
  ::close(fd_);
  if (!temp_.empty()) ::unlink(temp_.c_str());
}

// The error number comes in by value because close and unlink may change errno. Afterwards fd_ is
// -1 and temp_ empty, so the destructor has nothing left to do and later writes return the same
// error.
IoResult FileWriter::fail(int err) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
  error_ = errno_text(err);
  return IoResult{false, "", error_};
}

IoResult FileWriter::open(const std::string& path) {
  struct stat target {};
  const bool exists = ::stat(path.c_str(), &target) == 0;
  // Not a regular file (a terminal, a pipe, /dev/null): there is nothing to replace, the
  // text is written into it.
  if (exists && !S_ISREG(target.st_mode)) {
    // temp_ stays empty on this road, which is how commit knows that there is nothing to sync or
    // rename.
    fd_ = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd_ < 0) return fail(errno);
    return IoResult{true, "", ""};
  }

  // A regular file is replaced whole or not at all: the text goes to a new file beside it
  // (beside the file a link names, so that the link stays), which is renamed over the
  // target once written out, and removed on any failure.
  final_path_ = path;
  if (exists) {
    if (char* real = ::realpath(path.c_str(), nullptr)) {
      final_path_ = real;
      std::free(real);
    }
  }
  // The directory part keeps its slash. For out/ZYM.md in process 41 the first name tried is
  // out/.ZYM.md.zymc-41-0; staying in one directory matters because rename cannot cross file
  // systems.
  const std::size_t slash = final_path_.rfind('/');
  const std::string dir = slash == std::string::npos ? "" : final_path_.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? final_path_ : final_path_.substr(slash + 1);
  for (unsigned attempt = 0; fd_ < 0; ++attempt) {
    std::string temp = dir + "." + name + ".zymc-" + std::to_string(::getpid()) + "-" + std::to_string(attempt);
    // Created like any new file (0666 less the umask), never over an existing one.
    fd_ = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    // Only a name already taken leads to another try, and attempt 100 is the last.
    if (fd_ < 0 && (errno != EEXIST || attempt == 100)) return fail(errno);
    if (fd_ >= 0) temp_ = std::move(temp);
  }
  // The new file takes over the old one's permission bits: a mode of 0100644 masked with 07777
  // gives 0644.
  if (exists && ::fchmod(fd_, target.st_mode & 07777) != 0) return fail(errno);
  return IoResult{true, "", ""};
}

IoResult FileWriter::write(std::string_view piece) {
  if (fd_ < 0) return IoResult{false, "", error_};
  if (!write_all(fd_, piece)) return fail(errno);
  return IoResult{true, "", ""};
}

IoResult FileWriter::commit() {
  if (fd_ < 0) return IoResult{false, "", error_};
  const bool replaces = !temp_.empty();
  // The data must reach the disk before the rename, or a crash could leave the target's name on an
  // incomplete file.
  if (replaces && ::fsync(fd_) != 0) return fail(errno);
  const int closed = ::close(fd_);
  // Cleared before the result is checked, so that fail does not close the same descriptor twice.
  fd_ = -1;
  if (closed != 0) return fail(errno);
  if (replaces && ::rename(temp_.c_str(), final_path_.c_str()) != 0) return fail(errno);
  temp_.clear();
  return IoResult{true, "", ""};
}

IoResult write_text_file(const std::string& path, std::string_view text) {
  FileWriter file;
  IoResult r = file.open(path);
  if (r.ok) r = file.write(text);
  if (r.ok) r = file.commit();
  return r;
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
  OutputFile file(path);
  return file.write(text) && file.finish();
}

// The file is opened on the first write, so a command that fails earlier leaves the target alone.
// After a failure each call returns false without a second message.
bool OutputFile::write(std::string_view piece) {
  if (failed_) return false;
  IoResult r{true, "", ""};
  if (!opened_) {
    opened_ = true;
    r = file_.open(path_);
  }
  if (r.ok) r = file_.write(piece);
  if (!r.ok) {
    failed_ = true;
    report_fatal("Failed to write output file", r.error);
  }
  return r.ok;
}

bool OutputFile::finish() {
  // The empty write opens the file if nothing was written yet, so empty output still creates or
  // replaces it; it also stops here after an earlier failure.
  if (!write({})) return false;
  IoResult r = file_.commit();
  if (!r.ok) {
    failed_ = true;
    report_fatal("Failed to write output file", r.error);
  }
  return r.ok;
}

bool write_stdout(std::string_view text) {
  static std::atomic<bool> failed{false};
  if (failed.load()) return false;
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
    // errno is saved before other calls can change it, and exchange lets only one thread print the
    // message.
    const int err = errno;
    if (!failed.exchange(true)) report_fatal("Failed to write to stdout", errno_text(err));
    return false;
  }
  return true;
}

}  // namespace zymc::cli
