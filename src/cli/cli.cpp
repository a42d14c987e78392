/*
 * Prints the version line whatever the arguments; unless the first is --version, a usage hint
 * follows on stderr.
 */
#include "cli/cli.hpp"

#include <cstdio>
#include <cstring>

namespace zymc::cli {

int run(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("zymc 2.0.1\n");
    return 0;
  }
  std::printf("zymc 2.0.1\n");
  std::fprintf(stderr, "Use --help for usage\n");
  return 0;
}

}  // namespace zymc::cli
