/*
 * Declares the command tree as plain data and turns matched values back into typed records. Small
 * helpers build the ArgDef values, a function for each top-level subcommand assembles them, and
 * build_cli_command hangs the results under the root. parse_cli hands that tree to
 * parse_arguments: an Exit is passed on as it is, while a match goes to to_command, which picks
 * the record by the chosen names. The two halves meet only through name and id strings, so one
 * changed in a definition must change in to_command as well.
 */
#include "cli/command_line.hpp"

#include <string>
#include <utility>

namespace zymc::cli {

namespace {

// Fields not set here keep the ArgDef defaults: optional, given once, no default value. A
// short_name of 0 leaves the option with its long form only, as force-root does.
ArgDef option(std::string id, char short_name, std::string long_name, std::string value_name, ValueType type,
               std::string help) {
  ArgDef a;
  a.id = std::move(id);
  a.kind = ArgKind::Option;
  a.short_name = short_name;
  a.long_name = std::move(long_name);
  a.value_name = std::move(value_name);
  a.type = type;
  a.help = std::move(help);
  return a;
}

// Takes and returns the definition by value, so it can wrap option() or repeatable() directly
// inside an argument list.
ArgDef with_default(ArgDef a, std::string value) {
  a.default_value = std::move(value);
  return a;
}

ArgDef repeatable(ArgDef a) {
  a.repeatable = true;
  return a;
}

// Gives no short form: short_name stays 0, so --no-comments has no one-letter spelling.
ArgDef flag(std::string id, std::string long_name, std::string help) {
  ArgDef a;
  a.id = std::move(id);
  a.kind = ArgKind::Flag;
  a.long_name = std::move(long_name);
  a.help = std::move(help);
  return a;
}

// Sets neither a short nor a long name, so the value is found by its place: the order of
// positionals in a command's list is part of its syntax.
ArgDef positional(std::string id, std::string value_name, ValueType type, bool required, std::string help) {
  ArgDef a;
  a.id = std::move(id);
  a.kind = ArgKind::Positional;
  a.value_name = std::move(value_name);
  a.type = type;
  a.required = required;
  a.help = std::move(help);
  return a;
}

CommandDef command(std::string name, std::string about, std::vector<ArgDef> args) {
  CommandDef c;
  c.name = std::move(name);
  c.about = std::move(about);
  c.args = std::move(args);
  return c;
}

// Shared by several subcommands so that their help stays the same. The format words are only
// described here; the definitions carry no list of accepted values.
constexpr const char* kFormatHelp = "Output format: minimal, standard, full";
constexpr const char* kPathHelp = "Workspace directory path (omit when composing with --with)";
constexpr const char* kWithHelp = "Compose this workspace explicitly; repeatable. Mutually exclusive with PATH";

// The ids use underscores and the long names hyphens: --no-comments is read back as no_comments.
CommandDef parse_def() {
  return command("parse", "Parse ZYM.md to JSON",
                 {option("input", 'i', "input", "INPUT", ValueType::Path, "Input file (reads from stdin if not provided)"),
                  option("output", 'o', "output", "OUTPUT", ValueType::Path,
                         "Output file (writes to stdout if not provided)"),
                  with_default(option("format", 'f', "format", "FORMAT", ValueType::Text, kFormatHelp), "standard"),
                  flag("no_comments", "no-comments", "Remove __comments from output"),
                  flag("no_pretty", "no-pretty", "Compact JSON output (no pretty print)")});
}

CommandDef rebuild_def() {
  return command("rebuild", "Rebuild ZYM.md from JSON",
                 {option("input", 'i', "input", "INPUT", ValueType::Path,
                         "Input JSON file (reads from stdin if not provided)"),
                  option("output", 'o', "output", "OUTPUT", ValueType::Path,
                         "Output ZYM.md file (writes to stdout if not provided)")});
}

CommandDef workspace_def() {
  CommandDef ws = command("workspace", "Workspace operations", {});
  // With this set, a bare `zymc workspace` ends in an Exit, so to_command can count on a nested
  // name being present.
  ws.subcommand_required = true;
  ws.help_subcommand = true;
  ws.subcommands.push_back(command(
      "parse", "Parse workspace directory",
      {positional("path", "PATH", ValueType::Path, false, kPathHelp),
       repeatable(option("with", 'w', "with", "WITH", ValueType::Path, kWithHelp)),
       with_default(option("format", 'f', "format", "FORMAT", ValueType::Text, kFormatHelp), "standard")}));
  ws.subcommands.push_back(command("validate", "Validate workspace and return errors as JSON array",
                                   {positional("path", "PATH", ValueType::Path, false, kPathHelp),
                                    repeatable(option("with", 'w', "with", "WITH", ValueType::Path, kWithHelp))}));
  return ws;
}

// Both positionals are optional and fill in order. In `zymc query -w a "SELECT 1"` the single
// positional therefore lands in workspace and query stays absent. That is why workspace is Text
// rather than Path: it may hold a query.
CommandDef query_def() {
  return command(
      "query", "Execute SQL query against workspace",
      {positional("workspace", "WORKSPACE", ValueType::Text, false,
                  "Workspace directory path, or the QUERY itself when --with is used"),
       positional("query", "QUERY", ValueType::Text, false, "Query: SQL or \"#query_id\" for Query object reference"),
       repeatable(option("with", 'w', "with", "WITH", ValueType::Path,
                         "Compose this workspace explicitly; repeatable. Mutually exclusive with WORKSPACE")),
       with_default(option("lang", 'l', "lang", "LANG", ValueType::Text, "Query language (default: sql)"), "sql"),
       with_default(option("format", 'f', "format", "FORMAT", ValueType::Text, "Output format: table or json"),
                    "table")});
}

CommandDef lsp_def() {
  ArgDef stdio = flag("stdio", "stdio", "Use stdio transport (default)");
  // The default is a string even for a flag. to_command does not read this flag, so giving --stdio
  // or leaving it out yields the same record.
  stdio.default_value = "true";
  return command("lsp", "Start LSP server", {stdio});
}

CommandDef mcp_def() {
  return command(
      "mcp", "Start MCP server (Model Context Protocol over stdio)",
      {option("force_root", 0, "force-root", "FORCE_ROOT", ValueType::Path,
              "Restrict every operation to paths within this root directory (fail-closed INV-1 boundary). When "
              "omitted, the server trusts each caller-supplied path (local single-user model)"),
       repeatable(option("with", 'w', "with", "WITH", ValueType::Path,
                         "Serve the composition of these workspaces; repeatable. Every tool then answers over the "
                         "same graph `zymc query -w \u2026` sees, and its `path` argument must lie inside one of "
                         "them"))});
}

// The workspace is the only required positional in the tree; leaving it out is a usage error,
// raised before any record is built.
CommandDef lsp_debug_def() {
  return command("lsp-debug", "Debug LSP commands (stateless, no server)",
                 {positional("workspace", "WORKSPACE", ValueType::Path, true, "Workspace path"),
                  option("command", 'c', "command", "COMMAND", ValueType::Text,
                         "Command JSON (from stdin if not provided)")});
}

// Expects a path with a subcommand in it, which parse_cli checks first. For `zymc workspace parse`
// the path is {"zymc", "workspace", "parse"}: index 1 picks the branch and index 2 the nested
// record. The braces fill the records by position, so reordering fields in cli_records.hpp would
// silently swap values of the same type.
CliCommand to_command(const Matches& m) {
  const std::string& name = m.path.size() > 1 ? m.path[1] : std::string();
  if (name == "parse") {
    // The parser has already applied the declared default, so value_or is only a fallback; keep
    // its word equal to the one in parse_def.
    return Parse{m.one("input"), m.one("output"), m.one("format").value_or("standard"), m.flag("no_comments"),
                 m.flag("no_pretty")};
  }
  if (name == "rebuild") return Rebuild{m.one("input"), m.one("output")};
  if (name == "workspace") {
    if (m.path.size() > 2 && m.path[2] == "parse") {
      return Workspace{WorkspaceParse{m.one("path"), m.all("with"), m.one("format").value_or("standard")}};
    }
    // Any nested name other than "parse" ends here. A third workspace subcommand needs its own
    // branch above, or it would run as validate.
    return Workspace{Validate{m.one("path"), m.all("with")}};
  }
  if (name == "query") {
    return Query{m.one("workspace"), m.one("query"), m.all("with"), m.one("lang").value_or("sql"),
                 m.one("format").value_or("table")};
  }
  if (name == "lsp") return Lsp{true};
  if (name == "mcp") return Mcp{m.one("force_root"), m.all("with")};
  // The last branch takes every name not matched above, so a new top-level subcommand must be
  // tested before this line.
  return LspDebug{m.one("workspace").value_or(""), m.one("command")};
}

}  // namespace

CommandDef& add_subcommands(CommandDef& c) {
  c.subcommands.push_back(parse_def());
  c.subcommands.push_back(rebuild_def());
  c.subcommands.push_back(workspace_def());
  c.subcommands.push_back(query_def());
  c.subcommands.push_back(lsp_def());
  c.subcommands.push_back(mcp_def());
  c.subcommands.push_back(lsp_debug_def());
  return c;
}

// The root has no arguments of its own and leaves subcommand_required false, so a bare `zymc` is a
// match and not an Exit.
CommandDef build_cli_command() {
  CommandDef c;
  c.name = kProgramName;
  c.help_subcommand = true;
  add_subcommands(c);
  c.version = kVersion;
  c.about = "ZYMC Parser CLI (C++)";
  return c;
}

std::variant<Cli, Exit> parse_cli(const std::vector<std::string>& args) {
  const CommandDef def = build_cli_command();
  ArgOutcome outcome = parse_arguments(def, args);
  if (auto* exit = std::get_if<Exit>(&outcome)) return std::move(*exit);
  const Matches& m = std::get<Matches>(outcome);
  Cli cli;
  // A path of size 1 holds just the program name: command then stays empty, and the caller decides
  // what a bare call does.
  if (m.path.size() > 1) cli.command = to_command(m);
  return cli;
}

}  // namespace zymc::cli
