/*
 * Picks out the lines that hold both a backtick and "[[", and finds such a line again by file and
 * line number.
 */
#include "workspace/text_lines.hpp"

#include <algorithm>

namespace zymc::workspace {

CodeLines code_lines(std::string_view text) {
  return select_lines(text, [](std::string_view line) {
    return line.find('`') != std::string_view::npos && line.find("[[") != std::string_view::npos;
  });
}

// A file added twice keeps the lines it was first given.
void CodeLineTable::add(std::string_view file, const CodeLines& lines) { files_.try_emplace(file, &lines); }

std::optional<std::string_view> CodeLineTable::line(std::string_view file, std::uint32_t number) const {
  auto it = files_.find(file);
  if (it == files_.end()) return std::nullopt;
  const CodeLines& code = *it->second;
  // The binary search relies on the ascending numbers that select_lines() produces.
  auto at = std::lower_bound(code.numbers.begin(), code.numbers.end(), number);
  if (at == code.numbers.end() || *at != number) return std::nullopt;
  return code.lines[static_cast<std::size_t>(at - code.numbers.begin())];
}

}  // namespace zymc::workspace
