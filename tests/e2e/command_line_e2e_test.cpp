// The command line as the user meets it: version, help, usage errors and subcommands
// that this build does not have yet.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/e2e_support.hpp"

namespace zymc::e2e {
namespace {

using testing::run_zymc;

TEST(CommandLineE2e, VersionAndNoSubcommand) {
  for (const char* flag : {"--version", "-V"}) {
    auto r = run_zymc({flag});
    EXPECT_EQ(r.status, 0) << flag;
    EXPECT_EQ(r.out, "zymc 2.0.1\n") << flag;
    EXPECT_EQ(r.err, "") << flag;
  }
  auto r = run_zymc({});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "zymc 2.0.1\n");
  EXPECT_EQ(r.err, "Use --help for usage\n");
}

TEST(CommandLineE2e, HelpOnStandardOutput) {
  struct Case {
    std::vector<std::string> args;
    std::string starts;
  };
  const std::vector<Case> cases = {
      {{"--help"}, "ZYMC Parser CLI (C++)\n\nUsage: zymc [COMMAND]\n"},
      {{"-h"}, "ZYMC Parser CLI (C++)\n\nUsage: zymc [COMMAND]\n"},
      {{"query", "--help"}, "Execute SQL query against workspace\n\nUsage: zymc query [OPTIONS] [WORKSPACE] [QUERY]\n"},
      {{"help", "workspace", "validate"},
       "Validate workspace and return errors as JSON array\n\nUsage: zymc workspace validate [OPTIONS] [PATH]\n"},
      {{"workspace", "--help"}, "Workspace operations\n\nUsage: zymc workspace <COMMAND>\n"},
  };
  for (const auto& c : cases) {
    auto r = run_zymc(c.args);
    EXPECT_EQ(r.status, 0) << c.args[0];
    EXPECT_EQ(r.out.rfind(c.starts, 0), 0u) << r.out;
    EXPECT_EQ(r.err, "");
  }
}

TEST(CommandLineE2e, UsageErrorsEndWithStatusTwoAndWriteNothingToStandardOutput) {
  struct Case {
    std::vector<std::string> args;
    std::string first_line;
  };
  const std::vector<Case> cases = {
      {{"bogus"}, "error: unrecognized subcommand 'bogus'"},
      {{"parse", "--bogus"}, "error: unexpected argument '--bogus' found"},
      {{"parse", "--version"}, "error: unexpected argument '--version' found"},
      {{"parse", "-i", "a", "-i", "b"}, "error: the argument '--input <INPUT>' cannot be used multiple times"},
      {{"rebuild", "-o"}, "error: a value is required for '--output <OUTPUT>' but none was supplied"},
      {{"lsp-debug"}, "error: the following required arguments were not provided:"},
      {{"lsp", "--stdio", "--stdio"}, "error: the argument '--stdio' cannot be used multiple times"},
      {{"mcp", "--force-root"}, "error: a value is required for '--force-root <FORCE_ROOT>' but none was supplied"},
  };
  for (const auto& c : cases) {
    auto r = run_zymc(c.args, "must not be read");
    SCOPED_TRACE(c.first_line);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind(c.first_line + "\n", 0), 0u) << r.err;
    EXPECT_TRUE(ends_with(r.err, kUsageHint)) << r.err;
  }
}

TEST(CommandLineE2e, WorkspaceAloneShowsItsHelpOnStandardError) {
  auto alone = run_zymc({"workspace"});
  auto help = run_zymc({"workspace", "--help"});
  EXPECT_EQ(alone.status, 2);
  EXPECT_EQ(alone.out, "");
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(alone.err, help.out);
  EXPECT_EQ(alone.err.rfind("Workspace operations\n", 0), 0u);
}

// The language server on an input that ends at once: its three lines in order on standard
// error, nothing on standard output, status 0; --stdio changes nothing.
TEST(CommandLineE2e, LspEndsWithTheInput) {
  for (const std::vector<std::string>& args : {std::vector<std::string>{"lsp"}, {"lsp", "--stdio"}}) {
    auto r = run_zymc(args, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "[zymc] LSP server starting...\n[zymc] LSP server ready, waiting for messages...\n"
              "[zymc] LSP server shutting down\n");
  }
}

}  // namespace
}  // namespace zymc::e2e
