// Helpers shared by the test programs.
#pragma once

#include <string>
#include <vector>

namespace zymc::testing {

// Absolute path of a file below tests/fixtures.
std::string fixture_path(const std::string& relative);

// Whole content of a file; fails the current test when it cannot be read.
std::string read_file(const std::string& path);

struct RunResult {
  int status = -1;  // exit status, or 128 + signal number
  std::string out;
  std::string err;
};

// Runs a program with the given arguments (no shell), feeding `input` on standard input.
RunResult run_program(const std::vector<std::string>& argv, const std::string& input = "",
                      const std::string& cwd = "");

// Runs the built zymc binary.
RunResult run_zymc(const std::vector<std::string>& args, const std::string& input = "",
                   const std::string& cwd = "");

// True when a program of that name is on PATH.
bool have_program(const std::string& name);

// A pipe whose ends are closed when it goes away (or before, one by one).
struct Pipe {
  int fds[2] = {-1, -1};  // read end, write end
  Pipe();
  ~Pipe();
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  void close_read();
  void close_write();
};

}  // namespace zymc::testing
