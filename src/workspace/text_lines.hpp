// Line context for the reference scan, kept small: the scan reads a line only to tell
// whether a reference on it stands inside inline code, which takes a backtick on the
// line besides the reference's "[[", so each file keeps just its lines that hold both.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "parser/utils.hpp"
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
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = parser::find_line_end(text, start);
    const std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (keep(line)) {
      out.numbers.push_back(number);
      out.lines.emplace_back(line);
    }
    if (end == std::string_view::npos) break;
    start = end + parser::line_end_size(text, end);
    ++number;
  }
  return out;
}

using CodeLines = NumberedLines;

// The lines of a text that hold a "`" and a "[[".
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
