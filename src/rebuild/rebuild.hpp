// The rebuild writer: a document JSON array back to canonical ZYM.md text.
#pragma once

#include <string>

#include "json/json.hpp"

namespace zymc::rebuild {

// Writes the ZYM.md text described by `objects` (a JSON array; elements that are not
// objects are passed over). Never fails; the text ends in exactly one line feed.
std::string rebuild_document(const Json& objects);

}  // namespace zymc::rebuild
