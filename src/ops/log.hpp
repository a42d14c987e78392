// The log lines of the operations: "[Core][level][category] message" on standard
// error, one whole line per call.
#pragma once

#include <string_view>

namespace zymc::ops {

void core_log(std::string_view level, std::string_view category, std::string_view message);

}  // namespace zymc::ops
