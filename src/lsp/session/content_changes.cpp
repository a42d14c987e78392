#include "lsp/session/content_changes.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "lsp/params.hpp"
#include "parser/utils.hpp"
#include "unicode/unicode.hpp"

namespace zymc::lsp {

namespace {

constexpr std::size_t kBlockLines = 512;

// The lines of a text, each with its line end; the last one has none (and may be empty).
std::vector<std::string> split_lines(std::string_view text, bool keep_last) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = parser::find_line_end(text, start);
    if (end == std::string_view::npos) break;
    const std::size_t next = end + parser::line_end_size(text, end);
    lines.emplace_back(text.substr(start, next - start));
    start = next;
  }
  if (keep_last || start < text.size()) lines.emplace_back(text.substr(start));
  return lines;
}

// The length of a line without its line end.
std::size_t content_size(std::string_view line) {
  if (line.ends_with("\r\n")) return line.size() - 2;
  if (line.ends_with('\n') || line.ends_with('\r')) return line.size() - 1;
  return line.size();
}

// Lines cut into blocks of kBlockLines (the last one shorter), moved out of `lines`.
std::vector<std::vector<std::string>> in_blocks(std::vector<std::string>& lines) {
  std::vector<std::vector<std::string>> blocks;
  for (std::size_t i = 0; i < lines.size(); i += kBlockLines) {
    const auto from = lines.begin() + static_cast<std::ptrdiff_t>(i);
    const auto to = lines.begin() + static_cast<std::ptrdiff_t>(std::min(lines.size(), i + kBlockLines));
    blocks.emplace_back(std::make_move_iterator(from), std::make_move_iterator(to));
  }
  return blocks;
}

// A place in the text: a line and a byte of it.
struct Place {
  std::size_t line = 0;
  std::size_t byte = 0;
  auto operator<=>(const Place&) const = default;
};

// The lines of a text in blocks of about kBlockLines.
class Lines {
 public:
  explicit Lines(std::string_view text) {
    std::vector<std::string> lines = split_lines(text, true);
    count_ = lines.size();
    blocks_ = in_blocks(lines);
  }

  const std::string& at(std::size_t line) const {
    const auto [b, k] = locate(line);
    return blocks_[b][k];
  }

  // The place of a protocol position.
  Place place_of(const Json& position) const {
    const std::uint64_t line = unsigned_member(position, "line");
    if (line >= count_) return end();
    const std::string& text = at(line);
    const std::string_view content = std::string_view(text).substr(0, content_size(text));
    return {line, unicode::utf16_to_byte_offset(content, unsigned_member(position, "character"))};
  }

  // Replaces the text from `from` to `to` with `replacement`.
  void splice(Place from, Place to, std::string_view replacement) {
    std::string region(at(from.line), 0, from.byte);
    region.append(replacement);
    region.append(at(to.line), to.byte, std::string::npos);
    // A lone "\r" that ends the line before and a "\n" that now begins this one make one
    // line end: that line is cut again with them.
    if (from.byte == 0 && from.line > 0 && region.starts_with('\n') && at(from.line - 1).ends_with('\r')) {
      from.line -= 1;
      region.insert(0, at(from.line));
    }
    replace(from.line, to.line - from.line + 1, split_lines(region, to.line + 1 == count_));
  }

  Place end() const {
    const std::size_t line = count_ - 1;
    return {line, at(line).size()};
  }

  std::string text() const {
    std::size_t bytes = 0;
    for (const auto& block : blocks_) {
      for (const std::string& line : block) bytes += line.size();
    }
    std::string out;
    out.reserve(bytes);
    for (const auto& block : blocks_) {
      for (const std::string& line : block) out += line;
    }
    return out;
  }

 private:
  std::pair<std::size_t, std::size_t> locate(std::size_t line) const {
    std::size_t b = 0;
    while (b + 1 < blocks_.size() && line >= blocks_[b].size()) line -= blocks_[b++].size();
    return {b, line};
  }

  void replace(std::size_t first, std::size_t count, std::vector<std::string> lines) {
    auto [b, k] = locate(first);
    count_ = count_ - count + lines.size();
    for (std::size_t left = count; left > 0;) {
      if (k == blocks_[b].size()) {
        b += 1;
        k = 0;
      }
      auto& block = blocks_[b];
      const std::size_t n = std::min(left, block.size() - k);
      block.erase(block.begin() + static_cast<std::ptrdiff_t>(k), block.begin() + static_cast<std::ptrdiff_t>(k + n));
      left -= n;
    }
    auto& block = blocks_[b];
    block.insert(block.begin() + static_cast<std::ptrdiff_t>(k), std::make_move_iterator(lines.begin()),
                 std::make_move_iterator(lines.end()));
    if (block.size() > 2 * kBlockLines) {
      std::vector<std::vector<std::string>> parts = in_blocks(block);
      blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(b));
      blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(b), std::make_move_iterator(parts.begin()),
                     std::make_move_iterator(parts.end()));
    }
    std::erase_if(blocks_, [](const auto& each) { return each.empty(); });
    if (blocks_.empty()) blocks_.emplace_back(1, std::string());
    if (count_ == 0) count_ = 1;
  }

  std::vector<std::vector<std::string>> blocks_;
  std::size_t count_ = 0;
};

}  // namespace

std::string apply_content_changes(std::string text, const Json& changes) {
  if (!changes.is_array()) return text;
  std::optional<Lines> lines;  // the text as lines once a ranged change comes
  static const Json kOrigin = Json::object();
  for (const Json& change : changes) {
    const Json* replacement = member(change, "text");
    if (replacement == nullptr || !replacement->is_string()) continue;
    const Json* range = member(change, "range");
    if (range == nullptr || !range->is_object()) {
      lines.reset();
      text = replacement->get<std::string>();
      continue;
    }
    if (!lines) lines.emplace(text);
    const Json* start_pos = member(*range, "start");
    const Json* end_pos = member(*range, "end");
    Place start = lines->place_of(start_pos != nullptr ? *start_pos : kOrigin);
    Place end = lines->place_of(end_pos != nullptr ? *end_pos : kOrigin);
    if (end < start) std::swap(start, end);
    lines->splice(start, end, replacement->get_ref<const std::string&>());
  }
  return lines ? lines->text() : text;
}

}  // namespace zymc::lsp
