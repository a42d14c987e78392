/*
 * Finds the "[[#...]]" references of one line and turns each into a record, then into JSON. The
 * extraction takes its matches from find_annotations, drops those in code or without a leading
 * "#", and asks reference_kind for the type of the rest. Two cursors move left to right over the
 * same bytes, one for backticks and one for UTF-16 units, so the matches have to come in rising
 * order.
 */
#include "parser/references.hpp"

#include <algorithm>
#include <limits>

#include "parser/utils.hpp"
#include "unicode/unicode.hpp"

namespace zymc::parser {
namespace {

// Larger counts stop at the 32-bit maximum instead of wrapping round to a small column.
std::uint32_t to_u32(std::size_t n) {
  return static_cast<std::uint32_t>(
      std::min<std::size_t>(n, std::numeric_limits<std::uint32_t>::max()));
}

}  // namespace

std::string reference_kind(std::string_view target) {
  // The guard is needed because substr(1) throws on an empty view. The order of the tests decides
  // mixed targets: "#a/b.c" holds both "/" and "." and is "crossfile".
  std::string_view rest = target.empty() ? target : target.substr(1);
  if (rest.find_first_of("/#") != std::string_view::npos) return "crossfile";
  if (rest.find_first_of(":.") != std::string_view::npos) return "namespace";
  return "hash_local";
}

std::vector<ReferenceRecord> extract_references(std::string_view text, std::uint32_t line) {
  std::vector<ReferenceRecord> out;
  if (text.find("[[") == std::string_view::npos) return out;

  // The code check walks the bytes before each match once, left to right, carrying its
  // state from match to match: single backticks flip the in-code flag, a "```" marker
  // hides every later match of the line.
  std::size_t scanned = 0;
  bool in_code = false;
  bool fence_seen = false;
  // UTF-16 units of text[0, counted), advanced from match to match.
  std::size_t counted = 0;
  std::size_t units = 0;

  for (const PatternMatch& m : find_annotations(text)) {
    while (!fence_seen && scanned < m.start) {
      // In "`[[#a]]` [[#b]]" one backtick precedes the first match, which is dropped; the second
      // backtick clears the flag, so "#b" is kept.
      if (text[scanned] == '`') {
        if (scanned + 2 < text.size() && text[scanned + 1] == '`' && text[scanned + 2] == '`') {
          fence_seen = true;
          break;
        }
        in_code = !in_code;
      }
      ++scanned;
    }
    if (fence_seen) break;

    std::string_view inner =
        unicode::trim(text.substr(m.group_start, m.group_end - m.group_start));
    if (inner.empty() || in_code || inner.front() != '#') continue;

    // A match skipped above leaves `counted` where it was, so its units are included here for the
    // next one kept. For "é [[#a]]" the é is two bytes but one unit: start_col is 2 and end_col is
    // 8.
    units += unicode::utf16_length(text.substr(counted, m.start - counted));
    std::size_t start_units = units;
    units += unicode::utf16_length(text.substr(m.start, m.end - m.start));
    counted = m.end;

    ReferenceRecord record;
    record.target = std::string(inner);
    record.type = reference_kind(inner);
    record.raw = std::string(text.substr(m.start, m.end - m.start));
    record.line = line;
    record.start_col = to_u32(start_units);
    record.end_col = to_u32(units);
    out.push_back(std::move(record));
  }
  return out;
}

Json serialize_reference(const ReferenceRecord& record) {
  Json out = Json::object();
  Json::object_t& entries = out.get_ref<Json::object_t&>();
  // The six keys are distinct, so they are appended without a lookup, and the order of these lines
  // is the order of the output.
  entries.reserve(6);
  entries.emplace_back("target", record.target);
  entries.emplace_back("type", record.type);
  entries.emplace_back("line", record.line);
  entries.emplace_back("start_col", record.start_col);
  entries.emplace_back("end_col", record.end_col);
  entries.emplace_back("raw", record.raw);
  return out;
}

}  // namespace zymc::parser
