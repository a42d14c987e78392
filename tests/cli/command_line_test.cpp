// The command-line grammar: what each argument list reads as, and how help, version and
// usage errors end the process.
#include "cli/command_line.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zymc::cli {
namespace {

// Brackets keep the argument boundaries visible in failure messages: {"parse", "-i", "a b.md"}
// becomes "[parse][-i][a b.md]", and an empty list gives an empty string.
std::string joined(const std::vector<std::string>& args) {
  std::string s;
  for (const auto& a : args) s += "[" + a + "]";
  return s;
}

// For argument lists that must be accepted. If parsing ends the process instead, the failure is
// recorded with its status and output and a default Cli is returned, so the remaining cases of a
// table still run. The empty argument list expects that same default value, so there only the
// recorded failure tells a rejection apart.
Cli parsed(const std::vector<std::string>& args) {
  auto outcome = parse_cli(args);
  if (auto* exit = std::get_if<Exit>(&outcome)) {
    ADD_FAILURE() << joined(args) << " ended with status " << exit->status << ": " << exit->err << exit->out;
    return {};
  }
  return std::get<Cli>(outcome);
}

// The counterpart of parsed() for lists that must end the process. An accepted list is recorded as
// a failure and a default Exit is handed back, which lets the caller's loop go on.
Exit ended(const std::vector<std::string>& args) {
  auto outcome = parse_cli(args);
  if (auto* exit = std::get_if<Exit>(&outcome)) return *exit;
  ADD_FAILURE() << joined(args) << " was accepted";
  return {};
}

// Starts from the defaults, so a test spells out just the field it changes. The parameter is a
// plain function pointer, so a lambda passed here cannot capture anything.
Parse parse_with(void (*edit)(Parse&)) {
  Parse p;
  edit(p);
  return p;
}

// The whole record is compared, so a case also fails when an option disturbs a field it has
// nothing to do with.
struct RecordCase {
  std::vector<std::string> args;
  Cli expected;
};

// Covers the argument lists with no options. No subcommand at all is accepted too and reads as an
// empty Cli, and "lsp" reads as Lsp{true} even without its --stdio flag.
TEST(CommandLine, ReadsEverySubcommandWithItsDefaults) {
  const std::vector<RecordCase> cases = {
      {{}, Cli{}},
      {{"parse"}, Cli{Parse{}}},
      {{"rebuild"}, Cli{Rebuild{}}},
      {{"workspace", "parse"}, Cli{Workspace{WorkspaceParse{}}}},
      {{"workspace", "validate"}, Cli{Workspace{Validate{}}}},
      {{"query"}, Cli{Query{}}},
      {{"lsp"}, Cli{Lsp{true}}},
      {{"mcp"}, Cli{Mcp{}}},
      {{"lsp-debug", "ws"}, Cli{LspDebug{"ws", std::nullopt}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(joined(c.args));
    EXPECT_EQ(parsed(c.args), c.expected);
  }
  // The defaults themselves, spelled out.
  Parse p;
  // The table above builds its expected records from the same default initializers as the parser's
  // results, so a changed default could alter both sides alike and go unnoticed. Comparing with
  // literals catches that.
  EXPECT_EQ(p.format, "standard");
  EXPECT_FALSE(p.no_comments);
  EXPECT_FALSE(p.no_pretty);
  Query q;
  EXPECT_EQ(q.lang, "sql");
  EXPECT_EQ(q.format, "table");
  EXPECT_EQ(WorkspaceParse{}.format, "standard");
}

// Options may come in any order and on either side of the positionals. Values are stored as given:
// words such as "xml" for the format or "anything" for the language pass the parser, so rejecting
// them is not its task.
TEST(CommandLine, ReadsOptionsFlagsAndPositionals) {
  // The records are filled by position. For Parse that is input, output, format, no_comments,
  // no_pretty, as the second case shows: with --no-pretty alone the flags read false, true.
  // Swapping two fields of the same type would still compile but change what these cases mean.
  // Repeated --with values gather in order across all four spellings (a, b, c, d), and a value
  // given twice is kept twice.
  const std::vector<RecordCase> cases = {
      {{"parse", "-i", "in.zym.md", "-o", "out.json", "-f", "full", "--no-comments", "--no-pretty"},
       Cli{Parse{"in.zym.md", "out.json", "full", true, true}}},
      {{"parse", "--no-pretty", "--input", "a b.md", "--output=o.json"},
       Cli{Parse{"a b.md", "o.json", "standard", false, true}}},
      // A value of "-" is a value, not an option.
      {{"parse", "-i", "-"}, Cli{Parse{"-", std::nullopt, "standard", false, false}}},
      // The format word reaches the road unchanged, whatever it says.
      {{"parse", "-f", "FULL"}, Cli{Parse{std::nullopt, std::nullopt, "FULL", false, false}}},
      {{"parse", "-f", "xml"}, Cli{Parse{std::nullopt, std::nullopt, "xml", false, false}}},
      {{"rebuild", "-i", "doc.json", "--output", "doc.zym.md"}, Cli{Rebuild{"doc.json", "doc.zym.md"}}},
      {{"workspace", "parse", "-w", "a", "dir", "--with", "b", "--with=c", "-wd", "-f", "minimal"},
       Cli{Workspace{WorkspaceParse{"dir", {"a", "b", "c", "d"}, "minimal"}}}},
      {{"workspace", "validate", "--with", "x", "--with", "x"}, Cli{Workspace{Validate{std::nullopt, {"x", "x"}}}}},
      {{"workspace", "validate", "some/dir"}, Cli{Workspace{Validate{"some/dir", {}}}}},
      // With --with the first positional is the query itself.
      {{"query", "-w", "a", "-w", "b", "SELECT 1"},
       Cli{Query{"SELECT 1", std::nullopt, {"a", "b"}, "sql", "table"}}},
      {{"query", "-f", "json", "ws", "--lang", "anything", "#q1"},
       Cli{Query{"ws", "#q1", {}, "anything", "json"}}},
      {{"lsp", "--stdio"}, Cli{Lsp{true}}},
      {{"mcp", "--force-root", "/srv/root", "-w", "one", "--with", "two"},
       Cli{Mcp{"/srv/root", {"one", "two"}}}},
      {{"mcp", "--force-root=rel"}, Cli{Mcp{"rel", {}}}},
      {{"lsp-debug", "-c", "{\"command\":\"x\"}", "ws"}, Cli{LspDebug{"ws", "{\"command\":\"x\"}"}}},
      // After "--" everything is positional.
      {{"lsp-debug", "--", "-odd-dir"}, Cli{LspDebug{"-odd-dir", std::nullopt}}},
      // Paths may hold bytes that are not UTF-8.
      {{"parse", "-i", "bad\xff.md"}, Cli{Parse{"bad\xff.md", std::nullopt, "standard", false, false}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(joined(c.args));
    EXPECT_EQ(parsed(c.args), c.expected);
  }
}

// A value may follow its option as the next argument, after "=", or, for the short form, directly
// attached as in "-ffull".
TEST(CommandLine, FourSpellingsOfAnOptionValueAgree) {
  // "full" differs from the default "standard", so a spelling whose value was dropped would not
  // compare equal.
  const Cli full = Cli{parse_with([](Parse& p) { p.format = "full"; })};
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"parse", "--format", "full"}, {"parse", "--format=full"}, {"parse", "-f", "full"}, {"parse", "-ffull"}}) {
    SCOPED_TRACE(joined(args));
    EXPECT_EQ(parsed(args), full);
  }
}

// `usage` leaves out the "Usage: " label, which the test adds along with the closing hint.
// `first_line` spans two lines when a required argument is missing, because the argument's name
// stands on a line of its own.
struct ErrorCase {
  std::vector<std::string> args;
  std::string first_line;  // the "error: " line(s) before the usage
  std::string usage;
};

// The usage line belongs to the innermost command that was recognized: "bogus" alone shows that of
// zymc, while "workspace bogus" shows that of zymc workspace.
TEST(CommandLine, UsageErrorsEndWithStatusTwoOnStandardError) {
  // Subcommand names must match exactly, so neither "Parse" nor the prefix "pars" is taken for
  // "parse". Messages name the long form even when the short one was typed: "-i" without a value
  // is reported as '--input <INPUT>'. Short and long forms count as one option, so "-f full
  // --format=minimal" is a repetition. An argument that looks like an option is not used as a
  // value, unlike the lone "-" accepted in the test above. Invalid UTF-8 is refused for the
  // format, though an input path may hold it.
  const std::vector<ErrorCase> cases = {
      {{"bogus"}, "error: unrecognized subcommand 'bogus'", "zymc [COMMAND]"},
      {{"Parse"}, "error: unrecognized subcommand 'Parse'", "zymc [COMMAND]"},
      {{"pars"}, "error: unrecognized subcommand 'pars'", "zymc [COMMAND]"},
      {{"--bogus"}, "error: unexpected argument '--bogus' found", "zymc [COMMAND]"},
      {{"parse", "--bogus"}, "error: unexpected argument '--bogus' found", "zymc parse [OPTIONS]"},
      {{"parse", "-x"}, "error: unexpected argument '-x' found", "zymc parse [OPTIONS]"},
      {{"parse", "--version"}, "error: unexpected argument '--version' found", "zymc parse [OPTIONS]"},
      {{"parse", "-V"}, "error: unexpected argument '-V' found", "zymc parse [OPTIONS]"},
      {{"parse", "extra"}, "error: unexpected argument 'extra' found", "zymc parse [OPTIONS]"},
      {{"parse", "-i"}, "error: a value is required for '--input <INPUT>' but none was supplied",
       "zymc parse [OPTIONS]"},
      {{"parse", "-f", "--no-pretty"}, "error: a value is required for '--format <FORMAT>' but none was supplied",
       "zymc parse [OPTIONS]"},
      {{"parse", "-i", "a", "-i", "b"}, "error: the argument '--input <INPUT>' cannot be used multiple times",
       "zymc parse [OPTIONS]"},
      {{"parse", "-f", "full", "--format=minimal"},
       "error: the argument '--format <FORMAT>' cannot be used multiple times", "zymc parse [OPTIONS]"},
      {{"parse", "--no-pretty", "--no-pretty"}, "error: the argument '--no-pretty' cannot be used multiple times",
       "zymc parse [OPTIONS]"},
      {{"parse", "--no-pretty=yes"},
       "error: unexpected value 'yes' for '--no-pretty' found; no more were expected", "zymc parse [OPTIONS]"},
      {{"parse", "-f", "fu\xffll"}, "error: invalid UTF-8 was detected in one or more arguments",
       "zymc parse [OPTIONS]"},
      {{"lsp", "--stdio", "--stdio"}, "error: the argument '--stdio' cannot be used multiple times",
       "zymc lsp [OPTIONS]"},
      {{"lsp-debug"}, "error: the following required arguments were not provided:\n  <WORKSPACE>",
       "zymc lsp-debug [OPTIONS] <WORKSPACE>"},
      {{"lsp-debug", "-c", "{}"}, "error: the following required arguments were not provided:\n  <WORKSPACE>",
       "zymc lsp-debug [OPTIONS] <WORKSPACE>"},
      {{"lsp-debug", "a", "b"}, "error: unexpected argument 'b' found", "zymc lsp-debug [OPTIONS] <WORKSPACE>"},
      {{"mcp", "--force-root"}, "error: a value is required for '--force-root <FORCE_ROOT>' but none was supplied",
       "zymc mcp [OPTIONS]"},
      {{"query", "a", "b", "c"}, "error: unexpected argument 'c' found", "zymc query [OPTIONS] [WORKSPACE] [QUERY]"},
      {{"query", "-l"}, "error: a value is required for '--lang <LANG>' but none was supplied",
       "zymc query [OPTIONS] [WORKSPACE] [QUERY]"},
      {{"workspace", "bogus"}, "error: unrecognized subcommand 'bogus'", "zymc workspace <COMMAND>"},
      {{"workspace", "validate", "a", "b"}, "error: unexpected argument 'b' found",
       "zymc workspace validate [OPTIONS] [PATH]"},
      {{"workspace", "parse", "-f", "x", "-f", "y"},
       "error: the argument '--format <FORMAT>' cannot be used multiple times",
       "zymc workspace parse [OPTIONS] [PATH]"},
      {{"help", "nothing"}, "error: unrecognized subcommand 'nothing'", "zymc help [COMMAND]..."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(joined(c.args));
    Exit e = ended(c.args);
    EXPECT_EQ(e.status, 2);
    EXPECT_EQ(e.out, "");
    // The complete text is compared, blank lines included, so any change to the layout of usage
    // errors fails every case here. Standard output must stay empty, which keeps errors out of
    // piped results.
    EXPECT_EQ(e.err, c.first_line + "\n\nUsage: " + c.usage + "\n\nFor more information, try '--help'.\n");
  }
}

// With "--version parse" the answer comes at once and the subcommand has no effect. The refusal of
// the option after a subcommand is covered by the usage error table.
TEST(CommandLine, VersionIsAnsweredOnTheTopLevelOnly) {
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"--version"}, {"-V"}, {"--version", "parse"}}) {
    SCOPED_TRACE(joined(args));
    Exit e = ended(args);
    EXPECT_EQ(e.status, 0);
    // The version is written out here, so this line has to change together with the number the
    // program reports.
    EXPECT_EQ(e.out, "zymc 2.0.1\n");
    EXPECT_EQ(e.err, "");
  }
}

// Asking for help is a success, so it differs from usage errors in both status and stream. The
// flag, its short form and the "help" subcommand must all lead to the same text.
TEST(CommandLine, HelpGoesToStandardOutputWithStatusZero) {
  // The expected texts are rendered from this definition with help_text(), so the test checks
  // which command's help is chosen. The wording itself is checked by the tests further down.
  const CommandDef def = build_cli_command();
  struct HelpCase {
    std::vector<std::string> args;
    std::vector<std::string> path;  // the command whose help is shown
  };
  // An empty path stands for the top level. Help is also found after other options, as in "query
  // -f json -h", and "help" works inside a command group: "workspace help parse" shows the same
  // text as "help workspace parse" would, with the path {"workspace", "parse"}.
  const std::vector<HelpCase> cases = {
      {{"--help"}, {}},
      {{"-h"}, {}},
      {{"help"}, {}},
      {{"query", "--help"}, {"query"}},
      {{"query", "-f", "json", "-h"}, {"query"}},
      {{"help", "query"}, {"query"}},
      {{"lsp-debug", "--help"}, {"lsp-debug"}},  // help comes before the missing WORKSPACE
      {{"workspace", "--help"}, {"workspace"}},
      {{"workspace", "help"}, {"workspace"}},
      {{"help", "workspace"}, {"workspace"}},
      {{"help", "workspace", "validate"}, {"workspace", "validate"}},
      {{"workspace", "help", "parse"}, {"workspace", "parse"}},
      {{"workspace", "validate", "-h"}, {"workspace", "validate"}},
      {{"help", "help"}, {"help"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(joined(c.args));
    Exit e = ended(c.args);
    EXPECT_EQ(e.status, 0);
    EXPECT_EQ(e.err, "");
    EXPECT_EQ(e.out, help_text(def, c.path));
  }
}

// The text equals that of "workspace --help", but since the command is incomplete it goes to
// standard error with status 2. No "error: " line precedes it, unlike other usage errors. A bare
// "zymc", by contrast, is accepted.
TEST(CommandLine, WorkspaceWithoutItsSubcommandShowsItsHelpOnStandardError) {
  const CommandDef def = build_cli_command();
  Exit e = ended({"workspace"});
  EXPECT_EQ(e.status, 2);
  EXPECT_EQ(e.out, "");
  EXPECT_EQ(e.err, help_text(def, {"workspace"}));
}

TEST(CommandLine, TopLevelHelpListsTheSubcommandsInOrder) {
  // Compared as one literal to fix the order of the commands and the column of the descriptions.
  // Both sections share that column: the longest entry, "-V, --version", has 13 characters and two
  // blanks follow it, so "parse" is padded with ten blanks to the same width of 15.
  EXPECT_EQ(help_text(build_cli_command(), {}),
            "ZYMC Parser CLI (C++)\n"
            "\n"
            "Usage: zymc [COMMAND]\n"
            "\n"
            "Commands:\n"
            "  parse          Parse ZYM.md to JSON\n"
            "  rebuild        Rebuild ZYM.md from JSON\n"
            "  workspace      Workspace operations\n"
            "  query          Execute SQL query against workspace\n"
            "  lsp            Start LSP server\n"
            "  mcp            Start MCP server (Model Context Protocol over stdio)\n"
            "  lsp-debug      Debug LSP commands (stateless, no server)\n"
            "  help           Print this message or the help of the given subcommand(s)\n"
            "\n"
            "Options:\n"
            "  -h, --help     Print help\n"
            "  -V, --version  Print version\n");
}

TEST(CommandLine, SubcommandHelpShowsValueNamesAndDefaults) {
  // Options without a short letter are indented by four more blanks, so that the long names line
  // up. The default is appended to the description for the format only, since the input and output
  // have none.
  EXPECT_EQ(help_text(build_cli_command(), {"parse"}),
            "Parse ZYM.md to JSON\n"
            "\n"
            "Usage: zymc parse [OPTIONS]\n"
            "\n"
            "Options:\n"
            "  -i, --input <INPUT>    Input file (reads from stdin if not provided)\n"
            "  -o, --output <OUTPUT>  Output file (writes to stdout if not provided)\n"
            "  -f, --format <FORMAT>  Output format: minimal, standard, full [default: standard]\n"
            "      --no-comments      Remove __comments from output\n"
            "      --no-pretty        Compact JSON output (no pretty print)\n"
            "  -h, --help             Print help\n");
  // A command with subcommands shows <COMMAND> in its usage and gains a list of them, which
  // includes "help". The column is set per help text: here it follows "-h, --help", 10 characters
  // plus two blanks.
  EXPECT_EQ(help_text(build_cli_command(), {"workspace"}),
            "Workspace operations\n"
            "\n"
            "Usage: zymc workspace <COMMAND>\n"
            "\n"
            "Commands:\n"
            "  parse       Parse workspace directory\n"
            "  validate    Validate workspace and return errors as JSON array\n"
            "  help        Print this message or the help of the given subcommand(s)\n"
            "\n"
            "Options:\n"
            "  -h, --help  Print help\n");
}

// True when `help` holds a line "  <left>", blanks, then exactly "<right>".
bool has_row(const std::string& help, const std::string& left, const std::string& right) {
  std::size_t pos = 0;
  // The leading line break ties the match to the start of a row, so `left` is not found in the
  // middle of a description. The very first line of the help can therefore not match.
  while ((pos = help.find("\n  " + left, pos)) != std::string::npos) {
    // The 3 covers the line break and the two blanks of indentation in front of `left`.
    std::size_t at = pos + 3 + left.size();
    std::size_t end = help.find('\n', at);
    // On a last line without a line break `end` is npos. The count is then larger than what
    // remains, and substr() cuts it at the end of the text.
    std::string rest = help.substr(at, end - at);
    std::size_t text = rest.find_first_not_of(' ');
    // At least two blanks must separate the columns, which rejects a `left` that is only the
    // beginning of an entry: for "-h" the rest of the row starts with ", --help", so the text
    // begins at 0. For "-h, --help" the rest is "  Print help" and the text begins at 2.
    if (text != std::string::npos && text >= 2 && rest.substr(text) == right) return true;
    // The same beginning may occur in a later row, so the search resumes after this match instead
    // of giving up.
    pos = at;
  }
  return false;
}

// Checks the opening lines and the listed rows of each help text rather than the whole of it, so
// column widths may change without breaking the test. The help of "parse" is not in the table
// because another test compares it in full.
TEST(CommandLine, EveryHelpTextAppearsInItsCommandsHelp) {
  const CommandDef def = build_cli_command();
  struct Expect {
    std::vector<std::string> path;
    std::string about;
    std::string usage;
    // Left column and description of each expected row. An option without a short letter carries
    // its four extra blanks in the left text, as in "    --stdio", because has_row() adds only the
    // common indentation of two.
    std::vector<std::pair<std::string, std::string>> rows;
  };
  // Shared by "workspace parse" and "workspace validate", whose positional is PATH. "query" has
  // its own wording, as its positional is called WORKSPACE.
  const std::string with_help = "Compose this workspace explicitly; repeatable. Mutually exclusive with PATH";
  const std::string path_help = "Workspace directory path (omit when composing with --with)";
  const std::string format_help = "Output format: minimal, standard, full [default: standard]";
  const std::vector<Expect> cases = {
      {{"rebuild"},
       "Rebuild ZYM.md from JSON",
       "zymc rebuild [OPTIONS]",
       {{"-i, --input <INPUT>", "Input JSON file (reads from stdin if not provided)"},
        {"-o, --output <OUTPUT>", "Output ZYM.md file (writes to stdout if not provided)"},
        {"-h, --help", "Print help"}}},
      {{"workspace", "parse"},
       "Parse workspace directory",
       "zymc workspace parse [OPTIONS] [PATH]",
       {{"[PATH]", path_help}, {"-w, --with <WITH>", with_help}, {"-f, --format <FORMAT>", format_help}}},
      {{"workspace", "validate"},
       "Validate workspace and return errors as JSON array",
       "zymc workspace validate [OPTIONS] [PATH]",
       {{"[PATH]", path_help}, {"-w, --with <WITH>", with_help}}},
      {{"query"},
       "Execute SQL query against workspace",
       "zymc query [OPTIONS] [WORKSPACE] [QUERY]",
       {{"[WORKSPACE]", "Workspace directory path, or the QUERY itself when --with is used"},
        {"[QUERY]", "Query: SQL or \"#query_id\" for Query object reference"},
        {"-w, --with <WITH>", "Compose this workspace explicitly; repeatable. Mutually exclusive with WORKSPACE"},
        {"-l, --lang <LANG>", "Query language (default: sql) [default: sql]"},
        {"-f, --format <FORMAT>", "Output format: table or json [default: table]"}}},
      {{"lsp"}, "Start LSP server", "zymc lsp [OPTIONS]", {{"    --stdio", "Use stdio transport (default)"}}},
      {{"mcp"},
       "Start MCP server (Model Context Protocol over stdio)",
       "zymc mcp [OPTIONS]",
       {{"    --force-root <FORCE_ROOT>",
         "Restrict every operation to paths within this root directory (fail-closed INV-1 boundary). When "
         "omitted, the server trusts each caller-supplied path (local single-user model)"},
        {"-w, --with <WITH>",
         "Serve the composition of these workspaces; repeatable. Every tool then answers over the same graph "
         "`zymc query -w \u2026` sees, and its `path` argument must lie inside one of them"}}},
      {{"lsp-debug"},
       "Debug LSP commands (stateless, no server)",
       "zymc lsp-debug [OPTIONS] <WORKSPACE>",
       {{"<WORKSPACE>", "Workspace path"}, {"-c, --command <COMMAND>", "Command JSON (from stdin if not provided)"}}},
      {{"help"},
       "Print this message or the help of the given subcommand(s)",
       "zymc help [COMMAND]...",
       {{"[COMMAND]...", "Print help for the subcommand(s)"}}},
  };
  for (const auto& c : cases) {
    const std::string help = help_text(def, c.path);
    // has_row() only answers yes or no, so the full help is attached to failures to show what was
    // really printed.
    SCOPED_TRACE(help);
    // rfind() with position 0 can match only at the very beginning, which makes this a test that
    // the help starts with the description followed by the usage line.
    EXPECT_EQ(help.rfind(c.about + "\n\nUsage: " + c.usage + "\n", 0), 0u);
    for (const auto& [left, right] : c.rows) EXPECT_TRUE(has_row(help, left, right)) << left << " / " << right;
    // Subcommands have no version option.
    EXPECT_EQ(help.find("--version"), std::string::npos);
  }
}

}  // namespace
}  // namespace zymc::cli
