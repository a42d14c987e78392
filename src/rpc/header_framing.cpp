/*
 * Cuts a byte stream into Content-Length frames. The bytes of buffer_ from start_ on are read but
 * not yet used: fill() appends to them, consume() moves start_ past them, and next() takes header
 * lines up to a blank one, then a body of the stated length. A frame that cannot be accepted is
 * returned as a SkippedFrame with its reason, after its body has been passed over or, without a
 * length, after a search for the next header name, so that reading can go on.
 */
#include "rpc/header_framing.hpp"

#include <algorithm>
#include <cerrno>
#include <unistd.h>

#include "unicode/unicode.hpp"

namespace zymc::rpc {

namespace {

constexpr std::size_t kMaxHeaderLine = 8192;
constexpr std::string_view kLengthHeader = "content-length";

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// Decimal digits only, at most 18 of them.
std::optional<std::size_t> parse_length(std::string_view text) {
  // Eighteen digits stay below 10^18, which a 64-bit size holds, so the sum cannot overflow. "007"
  // gives 7; a sign or an inner space gives nothing.
  if (text.empty() || text.size() > 18) return std::nullopt;
  std::size_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<std::size_t>(c - '0');
  }
  return n;
}

}  // namespace

HeaderFrameReader::HeaderFrameReader(int fd)
    : HeaderFrameReader([fd](char* buffer, std::size_t size) { return ::read(fd, buffer, size); }) {}

HeaderFrameReader::HeaderFrameReader(ReadFn read, std::size_t max_body)
    : read_(std::move(read)), max_body_(max_body) {}

bool HeaderFrameReader::fill() {
  if (at_end_) return false;
  // Used bytes are erased only once they make up half of the buffer, to avoid moving the rest on
  // each read: with 100 bytes held, a start_ of 50 erases and one of 49 does not.
  if (start_ > 0 && start_ >= buffer_.size() / 2) {
    buffer_.erase(0, start_);
    start_ = 0;
  }
  char chunk[65536];
  for (;;) {
    const ssize_t n = read_(chunk, sizeof chunk);
    if (n > 0) {
      buffer_.append(chunk, static_cast<std::size_t>(n));
      return true;
    }
    if (n < 0 && errno == EINTR) continue;
    // End of input and a read error other than EINTR are treated alike, and for good: later calls
    // return false without reading.
    at_end_ = true;
    return false;
  }
}

void HeaderFrameReader::consume(std::size_t count) {
  start_ += std::min(count, available());
  if (start_ == buffer_.size()) {
    buffer_.clear();
    start_ = 0;
  }
}

std::optional<std::string> HeaderFrameReader::header_line(bool& too_long) {
  too_long = false;
  std::size_t scanned = 0;  // bytes after start_ known to hold no line break
  for (;;) {
    const std::size_t nl = buffer_.find('\n', start_ + scanned);
    if (nl != std::string::npos) {
      std::string line = buffer_.substr(start_, nl - start_);
      consume(nl + 1 - start_);
      // Tested here too, since a long line may arrive together with its line break; a closing
      // carriage return counts towards the limit.
      if (line.size() > kMaxHeaderLine) too_long = true;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return line;
    }
    scanned = available();
    if (available() > kMaxHeaderLine) {
      // A header line this long is garbage: pass over it without holding it.
      too_long = true;
      // The loop goes on to the line break with too_long still set, so the caller gets only the
      // tail of the line and must not parse it.
      consume(available());
      scanned = 0;
      continue;
    }
    if (!fill()) {
      if (available() == 0) return std::nullopt;
      std::string line = buffer_.substr(start_);
      consume(available());
      return line;
    }
  }
}

void HeaderFrameReader::skip_to_next_header() {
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
    // The name has 14 characters, so up to 13 bytes stay: "Conte" at the end of one read is still
    // found when "nt-Length" comes with the next.
    consume(rest.size() - keep);
    if (!fill()) {
      consume(available());
      return;
    }
  }
}

// Drops the bytes as they arrive, so a body over the limit is never held whole; it ends early when
// the input does.
void HeaderFrameReader::discard(std::size_t count) {
  while (count > 0) {
    if (available() == 0 && !fill()) return;
    const std::size_t n = std::min(count, available());
    consume(n);
    count -= n;
  }
}

std::optional<FrameRead> HeaderFrameReader::next() {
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
      // A bad line does not end the headers: reading goes on to the blank line, because a length
      // in another header tells how many body bytes to pass over.
      if (problem.empty()) problem = "a header line without ':'";
      continue;
    }
    const std::string_view name = trim(std::string_view(*line).substr(0, colon));
    const std::string_view value = trim(std::string_view(*line).substr(colon + 1));
    if (unicode::ascii_case_equal(name, kLengthHeader)) {
      // A repeated header replaces the earlier length, and an unreadable one clears it, so the
      // frame then counts as having none.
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

bool HeaderFrameWriter::write(std::string_view body) {
  std::string frame = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  frame.append(body);
  return out_.write(frame);
}

}  // namespace zymc::rpc
