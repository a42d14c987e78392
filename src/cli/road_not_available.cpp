/*
 * Reports through `fail`, with status 2, that the named road is unavailable.
 */
#include <string>

#include "cli/process.hpp"
#include "cli/roads.hpp"

namespace zymc::cli {

void road_not_available(std::string_view name) {
  fail(2, "error: '" + std::string(name) + "' is not available yet");
}

}  // namespace zymc::cli
