// The zymc command line as a whole: reads the process arguments and runs one subcommand.
#pragma once

namespace zymc::cli {

// Parses the arguments (the program name first) and runs exactly one subcommand road;
// returns the exit status (help, version and usage errors included). Nothing here ends
// the process.
int run_command_line(int argc, char** argv);

}  // namespace zymc::cli
