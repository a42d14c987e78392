// Header framing, as the Language Server Protocol frames JSON-RPC: each message is a block
// of "Name: value" lines ended by an empty line, then exactly Content-Length bytes of body.
// Content-Length is required, Content-Type accepted; any other header is ignored.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <variant>

#include "rpc/line_io.hpp"

namespace zymc::rpc {

// The largest body the reader takes into memory.
inline constexpr std::size_t kMaxFrameBody = 64u * 1024u * 1024u;

// A frame that could not be used, and why (for a log line). Its bytes are passed over
// without keeping the body: by its length when it has a usable one, else up to the next
// "Content-Length" header.
struct SkippedFrame {
  std::string reason;
};

using FrameRead = std::variant<std::string, SkippedFrame>;

class HeaderFrameReader {
 public:
  // Reads raw bytes into a buffer: the count read, 0 at the end of input, -1 on an error
  // (EINTR is retried by the caller of `read`).
  using ReadFn = std::function<ssize_t(char* buffer, std::size_t size)>;

  explicit HeaderFrameReader(int fd);
  explicit HeaderFrameReader(ReadFn read, std::size_t max_body = kMaxFrameBody);

  // The next frame's body, or a skipped frame; nothing at the end of input.
  std::optional<FrameRead> next();

 private:
  bool fill();  // reads more input; false at the end
  std::optional<std::string> header_line(bool& too_long);
  void skip_to_next_header();
  void discard(std::size_t count);
  std::size_t available() const { return buffer_.size() - start_; }
  void consume(std::size_t count);

  ReadFn read_;
  std::size_t max_body_;
  std::string buffer_;
  std::size_t start_ = 0;
  bool at_end_ = false;
};

// Writes frames ("Content-Length: N\r\n\r\n" and the body); see SerialWriter.
class HeaderFrameWriter {
 public:
  explicit HeaderFrameWriter(int fd) : out_(fd) {}

  bool write(std::string_view body);

 private:
  SerialWriter out_;
};

}  // namespace zymc::rpc
