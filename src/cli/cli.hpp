// The zymc command line: parses the arguments and runs one subcommand.
#pragma once

namespace zymc::cli {

// Runs the program; returns the process exit status.
int run(int argc, char** argv);

}  // namespace zymc::cli
