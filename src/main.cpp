// The zymc executable.
#include <cstdio>

#include "cli/cli.hpp"

#ifdef ZYMC_WITH_MIMALLOC
#include <mimalloc.h>
#endif

// The one place that ends the process: the subcommand's road runs on the main thread from
// start to end and returns the exit status.
int main(int argc, char** argv) {
#ifdef ZYMC_WITH_MIMALLOC
  // Large documents and workspaces fill hundreds of megabytes of small values: taking the
  // heap in large pages saves most of the page faults of touching it.
  mi_option_enable(mi_option_large_os_pages);
#endif
  const int status = zymc::cli::run_command_line(argc, argv);
  std::fflush(stdout);
  std::fflush(stderr);
  return status;
}
