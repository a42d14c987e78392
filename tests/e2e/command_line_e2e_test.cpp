// The command line as the user meets it, through the real binary: usage errors read
// nothing, and the language server ends with its input. Version and help run inside the
// test process (tests/cli/run_test.cpp).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/e2e_support.hpp"

namespace zymc::e2e {
namespace {

using testing::run_zymc;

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
