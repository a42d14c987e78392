// Line context for the reference scan, kept small: the scan reads a line only to tell
// whether a reference on it stands inside inline code, which takes a backtick on the
// line, so each file keeps just its lines that hold one.
#pragma once

#include <cstdint>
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

// The lines of `text` for which `keep(line)` holds. With `strip_cr`, lines are cut as
// `split_lines` cuts them (one "\r" before the "\n" removed) before they are tested.
template <class Keep>
NumberedLines select_lines(std::string_view text, Keep keep, bool strip_cr) {
  NumberedLines out;
  std::uint32_t number = 1;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t nl = text.find('\n', start);
    const std::size_t end = nl == std::string_view::npos ? text.size() : nl;
    std::string_view line = text.substr(start, end - start);
    if (strip_cr && nl != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    if (keep(line)) {
      out.numbers.push_back(number);
      out.lines.emplace_back(line);
    }
    if (nl == std::string_view::npos) break;
    start = nl + 1;
    ++number;
  }
  return out;
}

using CodeLines = NumberedLines;

// The lines of a text that hold a "`", cut as `split_lines` cuts them.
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
