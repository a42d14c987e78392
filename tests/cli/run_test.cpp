// The whole command line run inside the test process: the road's status comes back as a
// value, with what it wrote on standard output and standard error.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "cli/cli.hpp"
#include "json/json.hpp"
#include "parser/parser.hpp"
#include "support/temp_dir.hpp"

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

// `zymc parse` writes its output in pieces as the objects are made, the document
// container's list of references a run at a time: the text is the library's whole
// document printed at once, with prose among many objects (several runs), with an error
// (the order by line), without prose (no container) and with a workspace (prose but no
// container).
TEST(CommandLineRun, ParseWritesTheDocumentAsPrintedWhole) {
  std::string prose_and_objects = "Intro [[#o1]].\n\n";
  for (int i = 0; i < 5000; ++i)
    prose_and_objects += "# O" + std::to_string(i) + " [[o" + std::to_string(i) + ": T]]\n- v: 1\n# plain\ntext\n";
  std::string objects;
  for (int i = 0; i < 5000; ++i) objects += "# O" + std::to_string(i) + " [[o" + std::to_string(i) + ": T]]\n";
  const std::vector<std::pair<std::string, std::string>> documents = {
      {"prose among objects", prose_and_objects},
      {"with an error", prose_and_objects + "# E [[e: T]]\n- k: 1\n- k: 2\n"},
      {"objects only", objects},
      {"workspace", "# W [[w: Workspace]]\n\nProse.\n\n# P [[p: T]]\n"},
  };
  testing::TempDir dir;
  for (const auto& [name, text] : documents) {
    const std::string file = dir.write("doc.md", text).string();
    parser::ParseOptions options;
    options.seed = 666;
    const Json whole = parser::parse_document(text, options);
    for (bool pretty : {true, false}) {
      const Outcome r = pretty ? run({"parse", "-i", file}) : run({"parse", "-i", file, "--no-pretty"});
      EXPECT_EQ(r.out, json::dump(whole, pretty) + "\n") << name << ", pretty " << pretty;
    }
  }
}

}  // namespace
}  // namespace zymc::cli
