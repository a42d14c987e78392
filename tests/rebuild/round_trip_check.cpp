// Helpers of the round-trip tests: formatting and the characters it lost or added.
#include "rebuild/round_trip_check.hpp"

#include <algorithm>

#include "markdown/block_scan.hpp"
#include "parser/parser.hpp"
#include "rebuild/kept_text.hpp"
#include "rebuild/rebuild.hpp"

namespace zymc::rebuild::testing {

Json parse_full(std::string_view text) {
  parser::ParseOptions options;
  options.seed = 666;
  options.format = parser::OutputFormat::Full;
  return parser::parse_document(text, options);
}

std::string format(std::string_view text) { return rebuild_document(parse_full(text)); }

bool keeps_all_text(const Json& parsed) {
  for (const Json& object : parsed) {
    if (!object.is_object() || object.value("__kind", Json()) != Json("__ParsingError")) continue;
    if (object.value("type", Json()) != Json("duplicate_id")) return false;
  }
  return true;
}

namespace {

// The closing run of a code fence that `text` leaves open at its end (empty when none).
std::string fence_left_open(std::string_view text) {
  md::scan::LineFences fences;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    fences.step(text.substr(at, end - at));
    at = end + 1;
  }
  return fences.open() ? std::string(fences.length, fences.ch) : std::string();
}

}  // namespace

TextChange text_change(std::string_view input, std::string_view formatted) {
  std::string added = added_characters(input, formatted);
  // Sorted by code point, so the closing run's characters stand together.
  const std::string closing = fence_left_open(input);
  if (const std::size_t at = added.find(closing); !closing.empty() && at != std::string::npos)
    added.erase(at, closing.size());
  return {lost_characters(input, formatted), std::move(added)};
}

}  // namespace zymc::rebuild::testing
