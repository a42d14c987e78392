// The agent guide: a ZYM.md document about the format and the command line, compiled
// into the program and served unchanged.
#pragma once

#include <string_view>

namespace zymc::mcp {

std::string_view agent_guide();

}  // namespace zymc::mcp
