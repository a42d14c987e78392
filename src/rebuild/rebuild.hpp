// The rebuild writer: a document JSON array back to canonical ZYM.md text.
#pragma once

#include <string>

#include "json/json.hpp"

namespace zymc::rebuild {

// How many times at most the written text is read back (parsed in the full format) and
// written again from that reading before formatting gives up on reaching a text that
// reads back as itself.
inline constexpr int kMaxReadBacks = 4;

// The text written for a document, and how it was reached.
struct Formatted {
  std::string text;
  // How many times the text was written again from its own reading before it read back as
  // itself (0: the first text was already the fixed point).
  int rewrites = 0;
  // Whether writing what the text reads back as gives the text again. False when no
  // rewrite within the bound reached that, and for objects that do not come from a parse
  // in the full format (they carry no source lines), which are written once.
  bool fixed_point = false;
};

// Writes the ZYM.md text described by `objects` (a JSON array; elements that are not
// objects are passed over); when the objects come from a parse in the full format, reads
// the text back in that format and writes it again until it reads back as itself, reading
// back at most `max_read_backs` times (0: the first text, as written). Never fails; the
// text ends in exactly one line feed.
Formatted rebuild_to_fixed_point(const Json& objects, int max_read_backs = kMaxReadBacks);

// The text of rebuild_to_fixed_point.
std::string rebuild_document(const Json& objects);

}  // namespace zymc::rebuild
