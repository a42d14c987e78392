// Message framing over byte streams, in both forms the servers speak: line framing (one
// JSON message per line) and header framing ("Content-Length: N" and optional
// "Content-Type" header lines, a blank line, then N bytes of body). The reader hands out
// message texts, or the frames it had to pass over and why; the writer frames and writes
// whole messages, one at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace zymc::rpc {

enum class Framing : std::uint8_t { Line, Header };

// The largest body a header frame may announce; a larger one is passed over unkept.
inline constexpr std::size_t kMaxFrameBody = 64u * 1024u * 1024u;
// The longest header line; a longer one makes its frame unusable and is never held.
inline constexpr std::size_t kMaxHeaderLine = 8192;

// Reads up to `size` bytes into `buffer`: the count read, 0 at the end of input, or a
// negative value on an error (which ends the input too).
using ReadBytes = std::function<std::ptrdiff_t(char* buffer, std::size_t size)>;
// Writes all of `bytes`; false when they could not be written.
using WriteBytes = std::function<bool(std::string_view bytes)>;

// The read side of a file descriptor, interrupted reads retried.
ReadBytes fd_input(int fd);
// The write side of a file descriptor (see write_all).
WriteBytes fd_output(int fd);
// Writes all of `data`, retrying short writes and interruptions; false when the descriptor
// refuses it (the reader went away).
bool write_all(int fd, std::string_view data);

// A header frame that could not be used, and why (for a log line). Its bytes are passed
// over without keeping the body: by its length when it has a usable one, else up to the
// next "Content-Length" header, so that a body cannot be taken for the next frame's headers.
struct SkippedFrame {
  std::string reason;
};

using FrameRead = std::variant<std::string, SkippedFrame>;

class MessageReader {
 public:
  MessageReader(ReadBytes input, Framing framing, std::size_t max_body = kMaxFrameBody);

  // The next message text or skipped frame; nothing at the end of input. Line framing: the
  // line without its "\n" and one "\r" before it; the last line counts without its line
  // break; nothing is ever skipped. Header framing: header names in any case, bare "\n"
  // accepted, blank lines between frames passed over; a frame with a header line without
  // ':' or longer than kMaxHeaderLine, a missing or non-numeric Content-Length, a body
  // larger than the bound, or input ending inside it is skipped.
  std::optional<FrameRead> next();

  Framing framing() const { return framing_; }

 private:
  bool fill();  // reads more input; false at the end
  std::size_t available() const { return buffer_.size() - start_; }
  void consume(std::size_t count);
  std::optional<FrameRead> next_line();
  std::optional<FrameRead> next_frame();
  std::optional<std::string> header_line(bool& too_long);
  void skip_to_next_header();
  void discard(std::size_t count);

  ReadBytes input_;
  Framing framing_;
  std::size_t max_body_;
  std::string buffer_;
  std::size_t start_ = 0;    // first unread byte of buffer_
  std::size_t scanned_ = 0;  // bytes after start_ known to hold no line break
  bool at_end_ = false;
};

// The text of one message to send, with room kept before it for its frame's header, so
// that framing it copies nothing: the header is written into the room and the frame goes
// out from one buffer. The body is appended to `text()` (it starts out holding the room).
class MessageText {
 public:
  // "Content-Length: " and twenty digits, then "\r\n\r\n".
  static constexpr std::size_t kRoom = 40;
  // The largest buffer kept for `reusing_buffer`.
  static constexpr std::size_t kMaxKeptBuffer = kMaxFrameBody;

  MessageText() : text_(kRoom, ' ') {}
  explicit MessageText(std::string_view body) : MessageText() { text_.append(body); }
  MessageText(MessageText&& other) noexcept;
  MessageText& operator=(MessageText&& other) noexcept;
  ~MessageText();

  // An empty message text over the buffer that the largest text taken this way left when
  // it went (the process keeps one), else a new one. Large answers written one after the
  // other then fill memory already in use instead of fresh memory, which the system
  // clears page by page as it is first touched: for a list of every id of a workspace,
  // most of the time of its answer.
  static MessageText reusing_buffer();

  std::string& text() { return text_; }
  std::string_view body() const { return std::string_view(text_).substr(kRoom); }

 private:
  friend class MessageWriter;
  // Hands the buffer to the process's keeping when it came from there and is the largest.
  void give_back() noexcept;

  std::string text_;
  bool reused_ = false;
};

// Frames and writes whole messages; concurrent writers never interleave. After a failed
// write (the reader went away) every later message is dropped.
class MessageWriter {
 public:
  MessageWriter(WriteBytes output, Framing framing);

  // Writes one message; false when it could not be written.
  bool write(std::string_view body);
  // The same, framed in the message's own buffer.
  bool write(MessageText&& message);

 private:
  WriteBytes output_;
  Framing framing_;
  std::mutex mutex_;
  bool broken_ = false;
};

}  // namespace zymc::rpc
