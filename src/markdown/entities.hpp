// HTML5 named character references, as recognised in Markdown text ("&copy;", "&ngE;").
#pragma once

#include <string_view>

namespace zymc::md {

// The replacement text of the named reference `name` (without "&" and ";"), or an empty
// view when the name is unknown. Names are case-sensitive.
std::string_view lookup_entity(std::string_view name);

}  // namespace zymc::md
