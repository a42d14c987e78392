// A JSON text written piece by piece by the program's one printer: strings escaped, numbers
// spelled, and whole values printed, as `dump` writes them, for writers that spell out
// their own values without building them first.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "json/json.hpp"

namespace zymc::json {

// The text being written: a string grown ahead of the writes, so that each write is a
// plain copy into room already there. `finish` trims it to what was written.
class TextOut {
 public:
  TextOut(const TextOut&) = delete;
  TextOut& operator=(const TextOut&) = delete;
  explicit TextOut(std::string& text) : text_(text), len_(text.size()), limit_(text.size()) {}
  // With a sink, the text is handed over in pieces of about `chunk` bytes as it grows, so
  // that a large value is never held whole.
  TextOut(std::string& text, const ChunkSink* sink, std::size_t chunk)
      : text_(text), len_(text.size()), limit_(0), sink_(sink), chunk_(chunk) {}
  // Makes room for `n` more bytes: one comparison while there is room.
  void ensure(std::size_t n) {
    if (len_ + n > limit_) grow(n);
  }
  void flush() {
    if (sink_ != nullptr && len_ > 0) (*sink_)(std::string_view(text_.data(), len_));
    len_ = 0;
  }
  void push_back(char c) {
    ensure(1);
    text_[len_++] = c;
  }
  void append(const char* data, std::size_t n) {
    ensure(n);
    std::memcpy(text_.data() + len_, data, n);
    len_ += n;
  }
  void append(std::string_view s) { append(s.data(), s.size()); }
  TextOut& operator+=(std::string_view s) {
    append(s);
    return *this;
  }
  void append_repeated(std::size_t n, char c) {
    ensure(n);
    std::memset(text_.data() + len_, c, n);
    len_ += n;
  }
  // Writes without a room check: the caller made room with `ensure`.
  void put_unchecked(char c) { text_[len_++] = c; }
  void put_unchecked(const char* data, std::size_t n) {
    std::memcpy(text_.data() + len_, data, n);
    len_ += n;
  }
  void finish() {
    if (sink_ != nullptr) flush();
    text_.resize(len_);
  }

 private:
  // With a sink, a full piece is handed over first; then the string grows when it must.
  // `limit_` is where the next room check fails: the end of the string, or with a sink the
  // end of the current piece.
  void grow(std::size_t n) {
    if (sink_ != nullptr && len_ >= chunk_) flush();
    if (len_ + n > text_.size()) text_.resize(std::max(text_.size() * 2, len_ + n + 256));
    limit_ = sink_ != nullptr ? std::min(text_.size(), std::max(chunk_, len_ + n)) : text_.size();
  }

  std::string& text_;
  std::size_t len_;
  std::size_t limit_;
  const ChunkSink* sink_ = nullptr;
  std::size_t chunk_ = 0;
};


// A string as a JSON string: quoted, escaped, invalid UTF-8 as U+FFFD.
void write_string(TextOut& out, std::string_view s);
// Whole numbers as the printer spells them.
void write_integer(TextOut& out, std::int64_t value);
void write_unsigned(TextOut& out, std::uint64_t value);
// A value, compact.
void write_compact(TextOut& out, const Json& value);

}  // namespace zymc::json
