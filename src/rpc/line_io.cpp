/*
 * Reads and writes whole lines on a file descriptor. read_line() collects bytes in buffer_ until
 * they hold a line break and keeps what follows it for the next call; lines are written through
 * SerialWriter, whose mutex keeps concurrent writes from mixing.
 */
#include "rpc/line_io.hpp"

#include <cerrno>
#include <unistd.h>

namespace zymc::rpc {

std::optional<std::string> LineReader::read_line() {
  for (;;) {
    const std::size_t nl = buffer_.find('\n', scanned_);
    if (nl != std::string::npos) {
      std::string line = buffer_.substr(0, nl);
      buffer_.erase(0, nl + 1);
      scanned_ = 0;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return line;
    }
    // These bytes hold no line break, so the next search starts at the new ones and a long line is
    // not searched again from its start.
    scanned_ = buffer_.size();
    if (at_end_) {
      if (buffer_.empty()) return std::nullopt;
      // A last line without a line break still counts as a line.
      std::string line = std::move(buffer_);
      buffer_.clear();
      scanned_ = 0;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return line;
    }
    char chunk[65536];
    const ssize_t n = ::read(fd_, chunk, sizeof chunk);
    if (n > 0) {
      buffer_.append(chunk, static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      at_end_ = true;
    }
  }
}

bool write_all(int fd, std::string_view data) {
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return false;
    }
  }
  return true;
}

bool SerialWriter::write(std::string_view data) {
  std::lock_guard lock(mutex_);
  if (broken_) return false;
  // A failed write may have left part of the data on the descriptor, so later writes are refused
  // rather than put after it.
  if (!write_all(fd_, data)) broken_ = true;
  return !broken_;
}

bool LineWriter::write_line(std::string_view line) {
  std::string data;
  data.reserve(line.size() + 1);
  data.append(line);
  data.push_back('\n');
  return out_.write(data);
}

}  // namespace zymc::rpc
