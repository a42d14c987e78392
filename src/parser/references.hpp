// References in text: every "[[#...]]" of one line with its kind and UTF-16 columns.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "json/json.hpp"

namespace zymc::parser {

// One reference occurrence.
struct ReferenceRecord {
  std::string target;           // inside of the brackets, trimmed, leading "#" kept
  std::string type;             // "hash_local", "namespace" or "crossfile"
  std::string raw;              // the whole "[[...]]" text as written
  std::uint32_t line = 0;       // the line number the caller passed
  std::uint32_t start_col = 0;  // UTF-16 units before the opening "[["
  std::uint32_t end_col = 0;    // UTF-16 units up to and including the closing "]]"
};

// The kind word of a reference target (with its leading "#"): "crossfile" when the rest
// holds "/" or "#", else "namespace" when it holds ":" or ".", else "hash_local".
std::string reference_kind(std::string_view target);

// The references of one line of text, in order of appearance. Columns count from the
// start of `text`; a caller passing part of a line adds that part's own column. Matches
// after an odd number of single backticks (inside inline code), after a "```" marker,
// with an empty inside or an inside not starting with "#" are left out.
std::vector<ReferenceRecord> extract_references(std::string_view text, std::uint32_t line);

// The JSON form of a record: keys "target", "type", "line", "start_col", "end_col", "raw"
// in this order.
Json serialize_reference(const ReferenceRecord& record);

}  // namespace zymc::parser
