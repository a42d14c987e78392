// The zymc command line as a whole: reads the process arguments and runs one subcommand.
#pragma once

namespace zymc::cli {

// Parses the arguments (the program name first) and runs exactly one subcommand road.
// Help, version and usage errors, and every road that ends with a status other than 0,
// end the process inside; a return means status 0.
void async_main(int argc, char** argv);

}  // namespace zymc::cli
