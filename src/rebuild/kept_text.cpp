// Counting the non-blank characters of two texts to tell what one lost or gained.
#include "rebuild/kept_text.hpp"

#include <map>
#include <vector>

#include "markdown/event.hpp"
#include "unicode/unicode.hpp"

namespace zymc::rebuild {

namespace {

constexpr std::string_view kRewrittenMarks = "\"'#,[]-";

using CharCount = std::map<char32_t, long>;

// The stretches of `text` that its headings take, underlined ones with their lines of text
// and their underline; in document order.
std::vector<md::SourceRange> heading_ranges(std::string_view text) {
  std::vector<md::SourceRange> ranges;
  const md::EventList read = md::parse_events(text);
  for (const md::Event& e : read.events)
    if (e.kind == md::EventKind::Start && e.tag == md::Tag::Heading) ranges.push_back({e.start, e.end});
  return ranges;
}

// Counts the non-blank characters of `text` that are not rewritten marks; with
// `skip_headings`, the lines of headings are left out, and so are the lines that start
// with "#" (after blanks).
CharCount count_characters(std::string_view text, bool skip_headings) {
  CharCount counts;
  const std::vector<md::SourceRange> headings = skip_headings ? heading_ranges(text) : std::vector<md::SourceRange>();
  std::size_t next_heading = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t line_start = at;
    std::size_t nl = text.find('\n', at);
    std::string_view line = text.substr(at, nl == std::string_view::npos ? text.size() - at : nl - at);
    at = nl == std::string_view::npos ? text.size() : nl + 1;
    while (next_heading < headings.size() && headings[next_heading].end <= line_start) ++next_heading;
    const bool in_heading = next_heading < headings.size() && headings[next_heading].start < at;
    if (skip_headings && (in_heading || unicode::trim_start(line).starts_with('#'))) continue;
    for (std::size_t pos = 0; pos < line.size();) {
      std::size_t len = 0;
      char32_t cp = unicode::decode(line, pos, len);
      pos += len;
      if (unicode::is_white_space(cp)) continue;
      if (cp < 0x80 && kRewrittenMarks.find(static_cast<char>(cp)) != std::string_view::npos) continue;
      ++counts[cp];
    }
  }
  return counts;
}

std::string excess(const CharCount& more, const CharCount& less) {
  std::string out;
  for (const auto& [cp, n] : more) {
    auto it = less.find(cp);
    long surplus = n - (it == less.end() ? 0 : it->second);
    for (long i = 0; i < surplus; ++i) unicode::append_utf8(out, cp);
  }
  return out;
}

}  // namespace

std::string lost_characters(std::string_view before, std::string_view after) {
  return excess(count_characters(before, false), count_characters(after, false));
}

std::string added_characters(std::string_view before, std::string_view after) {
  return excess(count_characters(after, true), count_characters(before, false));
}

}  // namespace zymc::rebuild
