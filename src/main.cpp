#include <cstdio>

#include "cli/cli.hpp"

#ifdef ZYMC_WITH_MIMALLOC
#include <mimalloc.h>
#endif

// The one-shot subcommands run on the main thread from start to end; a road that ends
// with a status other than 0 leaves the process itself, so returning here means success.
int main(int argc, char** argv) {
#ifdef ZYMC_WITH_MIMALLOC
  // Large documents and workspaces fill hundreds of megabytes of small values: taking the
  // heap in large pages saves most of the page faults of touching it.
  mi_option_enable(mi_option_large_os_pages);
#endif
  zymc::cli::async_main(argc, argv);
  std::fflush(stdout);
  return 0;
}
