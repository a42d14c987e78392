#include "cli/roads.hpp"

namespace zymc::cli {

// Not built yet: the subcommand ends with a usage-style error.
void run_lsp_command(const Lsp& /*args*/) { road_not_available("lsp"); }

}  // namespace zymc::cli
