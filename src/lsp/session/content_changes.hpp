// The content changes of a didChange applied to a document text. Ranged changes are
// applied to the text held as lines in blocks, so that each change costs its own lines and
// text (and a walk over the blocks), never a pass over the whole text: a didChange with
// thousands of ranged changes stays linear in its size.
#pragma once

#include <string>

#include "json/json.hpp"

namespace zymc::lsp {

// `text` with the content changes applied in order: a change without a range replaces the
// whole text, a ranged one splices. Positions are 0-based lines (ending at "\n", "\r\n" or
// a lone "\r") and UTF-16 columns, clamped to the line; a line past the end is the end of
// the text; a range given end first is read start first.
std::string apply_content_changes(std::string text, const Json& changes);

}  // namespace zymc::lsp
