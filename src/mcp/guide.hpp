// The agent guide: a ZYM.md document about the format and the command line, kept in
// guide.zym.md beside this header, compiled into the program byte for byte and served
// unchanged. The guide parses without errors and, alone in a folder, validates to an empty
// list.
#pragma once

#include <string_view>

namespace zymc::mcp {

std::string_view agent_guide();

}  // namespace zymc::mcp
