#include "cli/cli.hpp"

int main(int argc, char** argv) { return zymc::cli::run(argc, argv); }
