// Line context for the reference scan, kept small: the scan reads a line only to tell
// whether a reference on it stands inside inline code, which takes a backtick on the
// line, so each file keeps just its lines that hold one.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "refs/reference_scan.hpp"

namespace zymc::workspace {

// Some lines of a text, with their 1-based numbers in ascending order.
struct NumberedLines {
  std::vector<std::uint32_t> numbers;
  std::vector<std::string> lines;
};

// The lines of `text` for which `keep(line)` holds. Lines end at "\n", "\r\n" or a lone
// "\r", as the parser numbers them; the line ends are not part of the lines.
template <class Keep>
NumberedLines select_lines(std::string_view text, Keep keep) {
  NumberedLines out;
  std::uint32_t number = 1;
  const char* data = text.data();
  const std::size_t size = text.size();
  std::size_t start = 0;
  while (start < size) {
    const void* lf = std::memchr(data + start, '\n', size - start);
    const std::size_t nl = lf == nullptr ? size : static_cast<std::size_t>(static_cast<const char*>(lf) - data);
    // A "\r" inside the line ends it there unless it is the "\r" of a "\r\n".
    const void* cr = std::memchr(data + start, '\r', nl - start);
    std::size_t end = nl;
    std::size_t next = nl + 1;
    if (cr != nullptr) {
      end = static_cast<std::size_t>(static_cast<const char*>(cr) - data);
      next = end + 1 == nl && nl < size ? nl + 1 : end + 1;
    }
    const std::string_view line = text.substr(start, end - start);
    if (keep(line)) {
      out.numbers.push_back(number);
      out.lines.emplace_back(line);
    }
    start = next;
    ++number;
  }
  return out;
}

using CodeLines = NumberedLines;

// The lines of a text that hold a "`".
CodeLines code_lines(std::string_view text);

// The code lines of a workspace's files keyed by their `__file` text. The keys and lines
// are viewed, not copied, and must outlive this table. Any other line reads as absent.
class CodeLineTable final : public refs::LineSource {
 public:
  void add(std::string_view file, const CodeLines& lines);
  std::optional<std::string_view> line(std::string_view file, std::uint32_t number) const override;

 private:
  std::unordered_map<std::string_view, const CodeLines*> files_;
};

}  // namespace zymc::workspace
