// NUL characters in text read as Markdown: the reader takes each one for U+FFFD, as
// everywhere in CommonMark text.
#pragma once

#include <string>
#include <string_view>

namespace zymc::text {

// Appends `source` to `out` with every NUL written as U+FFFD.
void append_nul_replaced(std::string& out, std::string_view source);

}  // namespace zymc::text
