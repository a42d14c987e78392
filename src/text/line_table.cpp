// LineTable: the line starts of a text, found with one memchr scan per line feed and per
// carriage return, kept as their low 32 bits plus the rare steps past 4 GB.
#include "text/line_table.hpp"

#include <algorithm>
#include <cstring>

namespace zymc::text {

LineTable::LineTable(std::string_view text) : text_(text) {
  push(0);
  const std::size_t size = text.size();
  // The next line feed and the next carriage return are each looked up once the scan has
  // passed them.
  auto next_of = [&](char c, std::size_t from) {
    if (from >= size) return size;
    const void* p = std::memchr(text.data() + from, c, size - from);
    return p == nullptr ? size : static_cast<std::size_t>(static_cast<const char*>(p) - text.data());
  };
  std::size_t next_lf = next_of('\n', 0);
  std::size_t next_cr = next_of('\r', 0);
  std::size_t pos = 0;
  while (pos < size) {
    if (next_lf < pos) next_lf = next_of('\n', pos);
    if (next_cr < pos) next_cr = next_of('\r', pos);
    const std::size_t brk = std::min(next_lf, next_cr);
    if (brk == size) break;
    pos = text[brk] == '\r' && brk + 1 < size && text[brk + 1] == '\n' ? brk + 2 : brk + 1;
    push(pos);
  }
  size_ = start(low_.size() - 1) < size ? low_.size() : low_.size() - 1;
}

void LineTable::push(std::size_t start) {
  while ((start >> 32) > steps_.size()) steps_.push_back(low_.size());
  low_.push_back(static_cast<std::uint32_t>(start));
}

std::uint32_t LineTable::high_of(std::size_t i) const {
  if (steps_.empty()) return 0;
  return static_cast<std::uint32_t>(std::upper_bound(steps_.begin(), steps_.end(), i) - steps_.begin());
}

std::string_view LineTable::operator[](std::size_t i) const {
  const std::size_t from = start(i);
  std::size_t end = text_.size();
  if (i + 1 < low_.size()) {
    // The break before the next start: "\n", "\r" or "\r\n".
    end = start(i + 1) - 1;
    if (text_[end] == '\n' && end > from && text_[end - 1] == '\r') --end;
  }
  return text_.substr(from, end - from);
}

std::uint32_t LineTable::line_of(std::size_t offset) const {
  // The number of starts at or before `offset`, at least one.
  std::size_t lo = 1;
  std::size_t hi = low_.size();
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    if (start(mid) <= offset) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return static_cast<std::uint32_t>(lo);
}

}  // namespace zymc::text
