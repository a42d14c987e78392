#include "cli/roads.hpp"

namespace zymc::cli {

// Not built yet: the subcommand ends with a usage-style error.
void run_mcp_command(const Mcp& /*args*/) { road_not_available("mcp"); }

}  // namespace zymc::cli
