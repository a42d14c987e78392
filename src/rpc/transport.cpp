/*
 * Turns a byte stream into message texts, and message texts into framed output. When reading,
 * `next` picks line or header parsing; both search one buffer, refill it through `fill` and drop
 * used bytes through `consume`, which keeps the two offsets in step. A header frame that cannot be
 * used is passed over before its reason is returned, so the next call can go on from there. When
 * writing, the header is set into the room before the body and the frame leaves in one output call
 * under the writer's lock. The reader has no lock, so its calls must not overlap.
 */
#include "rpc/transport.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "unicode/unicode.hpp"

namespace zymc::rpc {

namespace {

constexpr std::size_t kChunk = 65536;
constexpr std::string_view kLengthHeader = "content-length";

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// Decimal digits only, at most 18 of them.
std::optional<std::size_t> parse_length(std::string_view text) {
  // Eighteen digits stay below 2^63, so the sum below cannot overflow a 64-bit size. An empty
  // value, a sign or an inner space gives nothing.
  if (text.empty() || text.size() > 18) return std::nullopt;
  std::size_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<std::size_t>(c - '0');
  }
  return n;
}

}  // namespace

ReadBytes fd_input(int fd) {
  return [fd](char* buffer, std::size_t size) -> std::ptrdiff_t {
    for (;;) {
      const ssize_t n = ::read(fd, buffer, size);
      // A signal that arrives before any byte was read is not the end of input, so the read is
      // repeated.
      if (n < 0 && errno == EINTR) continue;
      return n;
    }
  };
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
      // A write that takes nothing counts as a failure too, otherwise the loop could spin without
      // progress.
      return false;
    }
  }
  return true;
}

WriteBytes fd_output(int fd) {
  return [fd](std::string_view bytes) { return write_all(fd, bytes); };
}

MessageReader::MessageReader(ReadBytes input, Framing framing, std::size_t max_body)
    : input_(std::move(input)), framing_(framing), max_body_(max_body) {}

bool MessageReader::fill() {
  if (at_end_) return false;
  // Used bytes are erased only once they make up half the buffer, so many small messages do not
  // each move the rest. With 100 of 150 bytes used, 50 move to the front; with 10 used, nothing
  // moves. `scanned_` counts from `start_`, so it stays right.
  if (start_ > 0 && start_ >= buffer_.size() / 2) {
    buffer_.erase(0, start_);
    start_ = 0;
  }
  char chunk[kChunk];
  const std::ptrdiff_t n = input_(chunk, sizeof chunk);
  if (n <= 0) {
    // The end is remembered, so the input is not called again after it has reported an end or an
    // error.
    at_end_ = true;
    return false;
  }
  buffer_.append(chunk, static_cast<std::size_t>(n));
  return true;
}

void MessageReader::consume(std::size_t count) {
  start_ += std::min(count, available());
  // The scanned count belonged to the old start; kept, it could make the next search jump over a
  // line break.
  scanned_ = 0;
  if (start_ == buffer_.size()) {
    buffer_.clear();
    start_ = 0;
  }
}

std::optional<FrameRead> MessageReader::next() {
  return framing_ == Framing::Line ? next_line() : next_frame();
}

std::optional<FrameRead> MessageReader::next_line() {
  for (;;) {
    const std::size_t nl = buffer_.find('\n', start_ + scanned_);
    std::string line;
    if (nl != std::string::npos) {
      line = buffer_.substr(start_, nl - start_);
      consume(nl + 1 - start_);
    } else {
      // The next search starts at the new bytes, so a long line arriving in many chunks is not
      // searched again from its beginning each time.
      scanned_ = available();
      if (fill()) continue;
      if (available() == 0) return std::nullopt;
      line = buffer_.substr(start_);
      consume(available());
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
  }
}

std::optional<std::string> MessageReader::header_line(bool& too_long) {
  too_long = false;
  for (;;) {
    const std::size_t nl = buffer_.find('\n', start_ + scanned_);
    if (nl != std::string::npos) {
      // A long line may arrive whole in one chunk, so its length is checked here as well as below,
      // where its line break is still to come.
      if (nl - start_ > kMaxHeaderLine) too_long = true;
      std::string line = too_long ? std::string() : buffer_.substr(start_, nl - start_);
      consume(nl + 1 - start_);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return line;
    }
    if (available() > kMaxHeaderLine) {
      // A header line this long is garbage: passed over as it is read, never held.
      too_long = true;
      // `too_long` stays set while the rest of the line is read, so the caller gets an empty line
      // with the flag and must test the flag first, or it would take it for the blank line ending
      // the headers.
      consume(available());
    }
    scanned_ = available();
    if (!fill()) {
      if (available() == 0) return std::nullopt;
      std::string line = buffer_.substr(start_);
      consume(available());
      return line;
    }
  }
}

void MessageReader::skip_to_next_header() {
  for (;;) {
    const std::string_view rest = std::string_view(buffer_).substr(start_);
    for (std::size_t i = 0; i + kLengthHeader.size() <= rest.size(); ++i) {
      if (unicode::ascii_case_equal(rest.substr(i, kLengthHeader.size()), kLengthHeader)) {
        consume(i);
        return;
      }
    }
    // Keep a tail that may be the start of the header name.
    const std::size_t keep = std::min(rest.size(), kLengthHeader.size() - 1);
    // The name has 14 bytes, so the last 13 are kept: a chunk ending in "Content-Le" can still
    // match once "ngth" arrives.
    consume(rest.size() - keep);
    if (!fill()) {
      consume(available());
      return;
    }
  }
}

void MessageReader::discard(std::size_t count) {
  while (count > 0) {
    if (available() == 0 && !fill()) return;
    // Goes chunk by chunk, so a huge announced body is never held whole.
    const std::size_t n = std::min(count, available());
    consume(n);
    count -= n;
  }
}

std::optional<FrameRead> MessageReader::next_frame() {
  std::optional<std::size_t> length;
  std::string problem;
  bool any_header = false;
  for (;;) {
    bool too_long = false;
    auto line = header_line(too_long);
    if (!line) {
      if (any_header) return SkippedFrame{"the input ended inside a frame's headers"};
      return std::nullopt;
    }
    if (too_long) {
      problem = "a header line longer than " + std::to_string(kMaxHeaderLine) + " bytes";
      any_header = true;
      continue;
    }
    if (line->empty()) {
      if (!any_header) continue;  // blank lines between frames
      break;
    }
    any_header = true;
    const std::size_t colon = line->find(':');
    if (colon == std::string::npos) {
      if (problem.empty()) problem = "a header line without ':'";
      continue;
    }
    const std::string_view name = trim(std::string_view(*line).substr(0, colon));
    const std::string_view value = trim(std::string_view(*line).substr(colon + 1));
    if (unicode::ascii_case_equal(name, kLengthHeader)) {
      // The last Content-Length wins, and a later unreadable one clears an earlier good one.
      // `problem` keeps the first such fault, and parsing goes on to the blank line so that a
      // usable length can still be found.
      length = parse_length(value);
      if (!length && problem.empty()) problem = "a Content-Length that is not a number";
    }
  }
  if (!length) {
    skip_to_next_header();
    return SkippedFrame{problem.empty() ? "no Content-Length header" : problem};
  }
  if (*length > max_body_) {
    discard(*length);
    return SkippedFrame{"a Content-Length of " + std::to_string(*length) + " bytes, more than the " +
                        std::to_string(max_body_) + " a frame may hold"};
  }
  // The headers were faulty but the length is known, so the body is passed over exactly and the
  // next frame starts where it should.
  if (!problem.empty()) {
    discard(*length);
    return SkippedFrame{problem};
  }
  while (available() < *length) {
    if (!fill()) {
      consume(available());
      return SkippedFrame{"the input ended inside a frame's body"};
    }
  }
  std::string body = buffer_.substr(start_, *length);
  consume(*length);
  return body;
}

namespace {

// The buffer `MessageText::reusing_buffer` hands out: never destroyed, so that a text
// that goes late in the process's end can still hand its buffer back.
struct KeptBuffer {
  std::mutex mutex;
  std::string text;
};

KeptBuffer& kept_buffer() {
  static auto* kept = new KeptBuffer;
  return *kept;
}

}  // namespace

MessageText::MessageText(MessageText&& other) noexcept
    : text_(std::move(other.text_)), reused_(std::exchange(other.reused_, false)) {}

MessageText& MessageText::operator=(MessageText&& other) noexcept {
  if (this != &other) {
    give_back();
    text_ = std::move(other.text_);
    reused_ = std::exchange(other.reused_, false);
  }
  return *this;
}

MessageText::~MessageText() { give_back(); }

void MessageText::give_back() noexcept {
  if (!reused_ || text_.capacity() > kMaxKeptBuffer) return;
  reused_ = false;
  KeptBuffer& kept = kept_buffer();
  std::lock_guard lock(kept.mutex);
  // The smaller buffer swapped in here goes away with this text or is replaced by the assignment.
  if (kept.text.capacity() < text_.capacity()) kept.text.swap(text_);
}

MessageText MessageText::reusing_buffer() {
  MessageText text;
  text.reused_ = true;
  KeptBuffer& kept = kept_buffer();
  std::lock_guard lock(kept.mutex);
  // While one text holds the large buffer, only a small one is left in keeping, so a second text
  // taken meanwhile starts with its own.
  if (kept.text.capacity() > text.text_.capacity()) {
    text.text_.swap(kept.text);
    text.text_.assign(kRoom, ' ');
  }
  return text;
}

MessageWriter::MessageWriter(WriteBytes output, Framing framing) : output_(std::move(output)), framing_(framing) {}

bool MessageWriter::write(std::string_view body) { return write(MessageText(body)); }

bool MessageWriter::write(MessageText&& message) {
  std::string& text = message.text_;
  const std::size_t body = text.size() - MessageText::kRoom;
  std::size_t from = MessageText::kRoom;
  if (framing_ == Framing::Header) {
    const std::string header = "Content-Length: " + std::to_string(body) + "\r\n\r\n";
    // For a 5-byte body the header takes 16 + 1 + 4 = 21 bytes, so the frame starts at 40 - 21 =
    // 19, right against the body.
    from -= header.size();
    text.replace(from, header.size(), header);
  } else {
    text.push_back('\n');
  }
  const std::string_view frame = std::string_view(text).substr(from);
  std::lock_guard lock(mutex_);
  if (broken_) return false;
  // A failed write may have sent part of a frame, and anything sent after it would be read as the
  // rest of that frame.
  if (!output_(frame)) broken_ = true;
  return !broken_;
}

}  // namespace zymc::rpc
