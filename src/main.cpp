#include <cstdio>

#include "cli/cli.hpp"

// The one-shot subcommands run on the main thread from start to end; a road that ends
// with a status other than 0 leaves the process itself, so returning here means success.
int main(int argc, char** argv) {
  zymc::cli::async_main(argc, argv);
  std::fflush(stdout);
  return 0;
}
