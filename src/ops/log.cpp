#include "ops/log.hpp"

#include <cstdio>
#include <string>

namespace zymc::ops {

void core_log(std::string_view level, std::string_view category, std::string_view message) {
  std::string line;
  line.reserve(level.size() + category.size() + message.size() + 12);
  line += "[Core][";
  line += level;
  line += "][";
  line += category;
  line += "] ";
  line += message;
  line += '\n';
  // One write per line, so lines of parallel calls do not interleave.
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace zymc::ops
