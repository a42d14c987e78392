// What formatting (parse in the full format, then rebuild) must keep of a document: the
// helpers shared by the round-trip tests.
#pragma once

#include <string>
#include <string_view>

#include "json/json.hpp"

namespace zymc::rebuild::testing {

// The document JSON in the full format, with the seed every caller passes.
Json parse_full(std::string_view text);

// Parse in the full format, then rebuild.
std::string format(std::string_view text);

// True when the document has no parsing errors but repeated ids (which are data, not
// failures): formatting such a document keeps every character of it.
bool keeps_all_text(const Json& parsed);

// Non-blank characters that formatting dropped from `input` or put into `formatted`
// beyond it, each as one text (empty when none). Not counted: the syntax marks that
// formatting rewrites by design (quotes around values, the hashes of heading levels, and
// the brackets, commas and dashes of values that embedded YAML re-serialises), and, for
// added characters, the heading lines, where the writer spells out the kinds and
// annotation words that the input left implied, and the closing fence of a code block
// that the input left open at its end.
struct TextChange {
  std::string lost;
  std::string added;
};
TextChange text_change(std::string_view input, std::string_view formatted);

}  // namespace zymc::rebuild::testing
