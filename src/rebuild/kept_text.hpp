// Which non-blank characters a rewritten text dropped or gained: what formatting is held
// to keep of a document, and what the formatter checks before taking a text written again
// from its own output.
#pragma once

#include <string>
#include <string_view>

namespace zymc::rebuild {

// The non-blank characters of `before` that `after` holds fewer times, each once per
// missing occurrence (empty when none). The syntax marks that writing rewrites by design
// are not counted: quotes around values, the hashes of heading levels, and the brackets,
// commas and dashes of values that embedded YAML writes anew.
std::string lost_characters(std::string_view before, std::string_view after);

// The non-blank characters of `after` beyond those of `before`, counted as above, with the
// heading lines of `after` left out, the lines of underlined headings too (the writer spells
// out there the ids, kinds and annotation words that a text may leave implied).
std::string added_characters(std::string_view before, std::string_view after);

}  // namespace zymc::rebuild
