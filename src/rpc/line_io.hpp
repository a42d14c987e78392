// Line framing over file descriptors: one message per line in each direction.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace zymc::rpc {

// Reads lines from a file descriptor; a line ends at "\n", and one "\r" before it is
// dropped. The last line counts even without its line break.
class LineReader {
 public:
  explicit LineReader(int fd) : fd_(fd) {}

  // The next line, or nothing at the end of input (or on a read error).
  std::optional<std::string> read_line();

 private:
  int fd_;
  std::string buffer_;
  std::size_t scanned_ = 0;  // bytes of buffer_ already known to hold no line break
  bool at_end_ = false;
};

// Writes all of `data`, retrying short writes and interruptions; false when the descriptor
// refuses it (the reader went away).
bool write_all(int fd, std::string_view data);

// Writes whole messages to a file descriptor; concurrent writers never interleave. After a
// failed write (the reader went away) every later message is dropped.
class SerialWriter {
 public:
  explicit SerialWriter(int fd) : fd_(fd) {}

  // Writes `data` whole; false when it could not be written.
  bool write(std::string_view data);

 private:
  int fd_;
  std::mutex mutex_;
  bool broken_ = false;
};

// Writes whole lines; see SerialWriter.
class LineWriter {
 public:
  explicit LineWriter(int fd) : out_(fd) {}

  // Writes `line` and a line break; false when the line could not be written.
  bool write_line(std::string_view line);

 private:
  SerialWriter out_;
};

}  // namespace zymc::rpc
