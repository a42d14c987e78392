// The whole command line run inside the test process: the road's status comes back as a
// value, with what it wrote on standard output and standard error.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/cli.hpp"

namespace zymc::cli {
namespace {

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

Outcome run(std::vector<std::string> args) {
  args.insert(args.begin(), "zymc");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  Outcome r;
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  r.status = run_command_line(static_cast<int>(args.size()), argv.data());
  std::fflush(stdout);
  std::fflush(stderr);
  r.out = ::testing::internal::GetCapturedStdout();
  r.err = ::testing::internal::GetCapturedStderr();
  return r;
}

TEST(CommandLineRun, VersionAndNoSubcommand) {
  for (const char* flag : {"--version", "-V"}) {
    const Outcome r = run({flag});
    EXPECT_EQ(r.status, 0) << flag;
    EXPECT_EQ(r.out, "zymc 2.0.1\n") << flag;
    EXPECT_EQ(r.err, "") << flag;
  }
  const Outcome r = run({});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "zymc 2.0.1\n");
  EXPECT_EQ(r.err, "Use --help for usage\n");
}

TEST(CommandLineRun, HelpOnStandardOutput) {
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
    const Outcome r = run(c.args);
    EXPECT_EQ(r.status, 0) << c.args[0];
    EXPECT_EQ(r.out.rfind(c.starts, 0), 0u) << r.out;
    EXPECT_EQ(r.err, "");
  }
}

TEST(CommandLineRun, WorkspaceAloneShowsItsHelpOnStandardError) {
  const Outcome alone = run({"workspace"});
  const Outcome help = run({"workspace", "--help"});
  EXPECT_EQ(alone.status, 2);
  EXPECT_EQ(alone.out, "");
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(alone.err, help.out);
  EXPECT_EQ(alone.err.rfind("Workspace operations\n", 0), 0u);
}

TEST(CommandLineRun, SubcommandFailuresComeBackAsStatus) {
  // A road that fails returns its status instead of ending the test process.
  const Outcome query = run({"query", "-w", "x"});
  EXPECT_EQ(query.status, 2);
  EXPECT_EQ(query.err, "error: a QUERY is required\n");
  const Outcome debug = run({"lsp-debug", ".", "-c", "{"});
  EXPECT_EQ(debug.status, 101);
  EXPECT_EQ(debug.err.rfind("Invalid JSON: ", 0), 0u) << debug.err;
}

}  // namespace
}  // namespace zymc::cli
