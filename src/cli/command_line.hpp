// The zymc command line: its declaration and the reading of the process arguments into
// the records of cli_records.hpp.
#pragma once

#include <string>
#include <variant>
#include <vector>

#include "cli/arg_parser.hpp"
#include "cli/cli_records.hpp"

namespace zymc::cli {

// The complete declaration of the top-level command with every subcommand.
CommandDef build_cli_command();

// Attaches the seven subcommands, with their arguments, to the top-level command.
CommandDef& add_subcommands(CommandDef& command);

// Reads `args` (the process arguments without the program name). Help, version and usage
// errors come back as an Exit; everything else as the filled Cli record.
std::variant<Cli, Exit> parse_cli(const std::vector<std::string>& args);

}  // namespace zymc::cli
