// The lines of a text: where each one starts, four bytes a line, so that a text of many
// short lines keeps a table a few times smaller than itself. "\n", "\r\n" and a lone "\r"
// each end a line, as they do for the Markdown reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace zymc::text {

class LineTable {
 public:
  LineTable() = default;
  // `text` must outlive the table.
  explicit LineTable(std::string_view text);

  // The number of lines: a line ending at the very end of the text starts no further one.
  std::size_t size() const { return size_; }
  // Line `i` (from 0) without its line ending.
  std::string_view operator[](std::size_t i) const;
  // Where line `i` starts; `i` may also be size() when the text ends with a line ending
  // (the offset after it). There are start_count() starts, the first always 0.
  std::size_t start(std::size_t i) const {
    return low_[i] + (static_cast<std::size_t>(high_of(i)) << 32);
  }
  std::size_t start_count() const { return low_.size(); }
  // The line (from 1) that holds source offset `offset`: the last line starting at or
  // before it.
  std::uint32_t line_of(std::size_t offset) const;

 private:
  // The high half of start(i): starts beyond 4 GB count the steps of 2^32 passed before
  // them (a handful in the largest texts).
  std::uint32_t high_of(std::size_t i) const;
  void push(std::size_t start);

  std::string_view text_;
  std::vector<std::uint32_t> low_;
  // steps_[h]: the first line whose start is at least (h + 1) * 2^32.
  std::vector<std::size_t> steps_;
  std::size_t size_ = 0;
};

}  // namespace zymc::text
