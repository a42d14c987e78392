// Line framing over file descriptors: the transport's reader and writer set to one message
// per line, as the MCP server speaks them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "rpc/transport.hpp"

namespace zymc::rpc {

class LineReader : public MessageReader {
 public:
  explicit LineReader(int fd) : MessageReader(fd_input(fd), Framing::Line) {}

  // The next line, or nothing at the end of input (line framing never skips a frame).
  std::optional<std::string> read_line() {
    std::optional<FrameRead> read = next();
    if (!read) return std::nullopt;
    return std::get<std::string>(std::move(*read));
  }
};

class LineWriter : public MessageWriter {
 public:
  explicit LineWriter(int fd) : MessageWriter(fd_output(fd), Framing::Line) {}

  // Writes `line` and a line break; false when it could not be written.
  bool write_line(std::string_view line) { return write(line); }
};

}  // namespace zymc::rpc
