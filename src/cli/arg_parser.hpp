// A small declarative command-line parser: commands with nested subcommands, short and
// long options, flags, positionals, repeatable options, defaults, generated help and
// version output, and usage errors. It never prints or exits by itself: the outcome is
// either the matched values or the text and status the process should end with.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace zymc::cli {

enum class ArgKind { Flag, Option, Positional };

// Option and positional values are either file-system paths (any bytes) or texts,
// which must be valid UTF-8.
enum class ValueType { Path, Text };

struct ArgDef {
  std::string id;            // field name; the key of the matched values
  ArgKind kind = ArgKind::Option;
  char short_name = 0;       // 0: no short form
  std::string long_name;     // empty: no long form (positionals)
  std::string value_name;    // shown as <NAME> in help and usage
  ValueType type = ValueType::Text;
  bool repeatable = false;   // every occurrence adds one value
  bool required = false;
  std::optional<std::string> default_value;  // shown in help for value-taking options
  std::string help;
};

struct CommandDef {
  std::string name;
  std::string about;
  std::optional<std::string> version;  // only the top-level command has -V/--version
  std::vector<ArgDef> args;           // in declaration order
  std::vector<CommandDef> subcommands;
  bool help_subcommand = false;        // adds the generated "help" subcommand
  bool subcommand_required = false;    // without one: help on stderr, status 2
};

// What the parser matched: the chain of chosen subcommand names (the program name
// first) and the values of the innermost command's arguments, defaults applied.
struct Matches {
  std::vector<std::string> path;
  std::map<std::string, std::vector<std::string>> values;

  bool has(const std::string& id) const;
  std::optional<std::string> one(const std::string& id) const;
  std::vector<std::string> all(const std::string& id) const;
  bool flag(const std::string& id) const;
};

// The process should end at once: help and version (status 0, standard output) or a
// usage error (status 2, standard error).
struct Exit {
  int status = 0;
  std::string out;
  std::string err;
};

using ArgOutcome = std::variant<Matches, Exit>;

// Parses `args` (without the program name) against `root`.
ArgOutcome parse_arguments(const CommandDef& root, const std::vector<std::string>& args);

// The help text of the command reached by following `path` (subcommand names below the
// root); an empty path gives the root's help.
std::string help_text(const CommandDef& root, const std::vector<std::string>& path);

}  // namespace zymc::cli
