// The parsed command line: one plain record per subcommand, filled by the argument
// parser and handed by value to the road of the chosen subcommand.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace zymc::cli {

inline constexpr const char* kProgramName = "zymc";
inline constexpr const char* kVersion = "2.0.1";

// zymc parse
struct Parse {
  std::optional<std::string> input;   // absent: standard input
  std::optional<std::string> output;  // absent: standard output
  std::string format = "standard";
  bool no_comments = false;
  bool no_pretty = false;

  bool operator==(const Parse&) const = default;
};

// zymc rebuild
struct Rebuild {
  std::optional<std::string> input;
  std::optional<std::string> output;

  bool operator==(const Rebuild&) const = default;
};

// zymc workspace parse
struct WorkspaceParse {
  std::optional<std::string> path;
  std::vector<std::string> with;
  std::string format = "standard";

  bool operator==(const WorkspaceParse&) const = default;
};

// zymc workspace validate
struct Validate {
  std::optional<std::string> path;
  std::vector<std::string> with;

  bool operator==(const Validate&) const = default;
};

using WorkspaceCommand = std::variant<WorkspaceParse, Validate>;

// zymc workspace (always carries one of its own subcommands)
struct Workspace {
  WorkspaceCommand command;

  bool operator==(const Workspace&) const = default;
};

// zymc query
struct Query {
  std::optional<std::string> workspace;  // first positional
  std::optional<std::string> query;      // second positional
  std::vector<std::string> with;
  std::string lang = "sql";  // accepted, never consulted
  std::string format = "table";

  bool operator==(const Query&) const = default;
};

// zymc lsp
struct Lsp {
  bool stdio = true;  // standard input and output are always used

  bool operator==(const Lsp&) const = default;
};

// zymc mcp
struct Mcp {
  std::optional<std::string> force_root;
  std::vector<std::string> with;

  bool operator==(const Mcp&) const = default;
};

// zymc lsp-debug
struct LspDebug {
  std::string workspace;
  std::optional<std::string> command;  // absent: read from standard input

  bool operator==(const LspDebug&) const = default;
};

using CliCommand = std::variant<Parse, Rebuild, Workspace, Query, Lsp, Mcp, LspDebug>;

struct Cli {
  std::optional<CliCommand> command;  // absent when no subcommand was given

  bool operator==(const Cli&) const = default;
};

}  // namespace zymc::cli
