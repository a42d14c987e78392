/*
 * Converts between byte offsets in a line and the protocol's UTF-16 columns, and finds the
 * annotation around a cursor. Incoming columns are first turned into byte offsets, so that the
 * searches for brackets and colons work on bytes; outgoing columns are the measured width of a
 * line's prefix. The functions share no state, and those that take a whole text split it again on
 * each call.
 */
#include "lsp/positions.hpp"

#include <algorithm>
#include <limits>

#include "refs/object_keys.hpp"
#include "syntax/reference_text.hpp"
#include "unicode/unicode.hpp"
#include "workspace/root_loader.hpp"

namespace zymc::lsp {

std::uint32_t protocol_line(std::uint64_t stored) {
  return static_cast<std::uint32_t>(stored == 0 ? 0 : stored - 1);
}

std::uint32_t object_line(const Json& object) {
  std::uint64_t stored = 0;
  return refs::read_unsigned(refs::find_key(object, "__line"), stored) ? protocol_line(stored) : 0;
}

std::uint32_t utf16_column_at(std::string_view line, std::size_t bytes) {
  if (bytes >= line.size()) return utf16_width(line);
  std::size_t cut = unicode::floor_char_boundary(line, bytes);
  // With "é" (two bytes) and `bytes` 1, the boundary falls back to 0, the decoded length 2 moves
  // the cut to 2, and the column is 1.
  if (cut < bytes) {
    std::size_t len = 0;
    unicode::decode(line, cut, len);
    cut += len;
  }
  return utf16_width(line.substr(0, cut));
}

std::uint32_t utf16_width(std::string_view line) {
  return static_cast<std::uint32_t>(
      std::min<std::size_t>(unicode::utf16_length(line), std::numeric_limits<std::uint32_t>::max()));
}

std::pair<std::uint32_t, std::uint32_t> anchor_columns(std::string_view line, std::string_view id) {
  const std::string needle = std::string(syntax::kAnnotationOpen) + std::string(id);
  const std::size_t at = line.find(needle);
  if (at != std::string_view::npos) {
    const std::size_t after = at + needle.size();
    // Id "a" also matches the start of "[[ab]]"; the next character tells the two apart. For "# A
    // [[x]]" and id "x" the match is at 4 and the result is {4, 9}.
    if (after < line.size() && (line[after] == ']' || line[after] == ':')) {
      const std::size_t close = line.find(syntax::kClose, after);
      if (close != std::string_view::npos) {
        return {utf16_width(line.substr(0, at)), utf16_width(line.substr(0, close + syntax::kClose.size()))};
      }
    }
  }
  return {0, utf16_width(line)};
}

std::vector<std::string> text_lines(std::string_view text) { return workspace::split_lines(text); }

std::optional<std::string> text_line(std::string_view text, std::uint32_t line) {
  std::vector<std::string> lines = text_lines(text);
  if (line >= lines.size()) return std::nullopt;
  return std::move(lines[line]);
}

bool is_heading_line(std::string_view line) { return unicode::trim_start(line).starts_with('#'); }

std::string_view text_before(std::string_view line, std::uint32_t character) {
  return line.substr(0, unicode::utf16_to_byte_offset(line, character));
}

std::optional<std::string> annotation_id_at(std::string_view line, std::uint32_t character) {
  const std::size_t cursor = unicode::utf16_to_byte_offset(line, character);
  std::size_t from = 0;
  while (true) {
    const std::size_t open = line.find(syntax::kAnnotationOpen, from);
    if (open == std::string_view::npos) return std::nullopt;
    const std::size_t close = line.find(syntax::kClose, open);
    // The closing brackets belong to the annotation, the place just after them does not. On a miss
    // the search resumes behind this opening, so a later annotation on the line can still hold the
    // cursor.
    if (close == std::string_view::npos || cursor < open || cursor >= close + syntax::kClose.size()) {
      from = open + syntax::kAnnotationOpen.size();
      continue;
    }
    const std::size_t body = open + syntax::kAnnotationOpen.size();
    const std::string_view inner = line.substr(body, close - body);
    if (inner.starts_with('#')) return std::nullopt;
    const std::size_t colon = inner.find(':');
    const std::size_t id_end = colon == std::string_view::npos ? close : body + colon;
    // In "[[ab: K]]" the body starts at 2 and the colon is at 4, so cursors 2 to 4 give "ab"; one
    // on the opening brackets or in the Kind gives nothing.
    if (cursor < body || cursor > id_end) return std::nullopt;
    return std::string(unicode::trim(line.substr(body, id_end - body)));
  }
}

std::optional<std::string> kind_at_position(std::string_view text, std::uint32_t line, std::uint32_t character) {
  const auto lines = workspace::split_lines(text);
  if (line >= lines.size()) return std::nullopt;
  const std::string_view l = lines[line];
  const std::size_t offset = unicode::utf16_to_byte_offset(l, character);
  std::size_t from = 0;
  while (true) {
    const std::size_t open = l.find("[[", from);
    if (open == std::string_view::npos) return std::nullopt;
    const std::size_t close = l.find("]]", open);
    if (close == std::string_view::npos || offset < open || offset >= close + 2) {
      from = open + 2;
      continue;
    }
    const std::string_view content = l.substr(open + 2, close - open - 2);
    const std::size_t colon = content.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const std::string_view kind = unicode::trim(content.substr(colon + 1));
    // The Kind's start is found by counting its length back from the "]]": in "[[a: Kind]]"
    // `close` is 9 and the length 4, so offsets 5 to 9 match.
    if (offset + kind.size() >= close && offset <= close) return std::string(kind);
    return std::nullopt;
  }
}

}  // namespace zymc::lsp
