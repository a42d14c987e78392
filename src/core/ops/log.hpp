// The log lines of the core operations: "[Core][level][category] message" on standard
// error, one whole line per call.
#pragma once

#include <string_view>

namespace zymc::core::ops {

void core_log(std::string_view level, std::string_view category, std::string_view message);

}  // namespace zymc::core::ops
