// Process-level steps of the command-line roads: ending the process with a status, the
// fatal stop (status 101) for a step the program cannot carry on from, and the guarded
// reads and writes of the parse, rebuild and lsp-debug roads.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zymc::cli {

inline constexpr int kFatalStatus = 101;

// Writes out what is buffered for standard output and standard error, then ends the
// process with `status`.
[[noreturn]] void exit_process(int status);

// Writes `message`, then ": " and `cause` when there is one, and a line break to standard
// error, and ends the process with status 101.
[[noreturn]] void fatal_stop(std::string_view message, const std::optional<std::string>& cause = std::nullopt);

// Writes `message` and a line break to standard error and ends the process with `status`.
[[noreturn]] void fail(int status, std::string_view message);

// Outcome of a read or write: `error` describes the failure when `ok` is false.
struct IoResult {
  bool ok = false;
  std::string text;   // what was read
  std::string error;  // the system's description of the failure
};

// Reads a whole file; content that is not valid UTF-8 is a failure.
IoResult read_text_file(const std::string& path);
// Reads standard input to its end; content that is not valid UTF-8 is a failure.
IoResult read_stdin_text();
// Makes `text` the whole content of the file: a regular file (or one that does not exist
// yet) is replaced at once by a fully written new file, so that a failure leaves the old
// content and no partial file; anything else (a device, a pipe) is written into.
IoResult write_text_file(const std::string& path, std::string_view text);

// The guarded steps: the result, or a fatal stop with "Failed to read input file",
// "Failed to read stdin" or "Failed to write output file".
std::string input_file_text_or_stop(const std::string& path);
std::string stdin_text_or_stop();
void output_file_write_or_stop(const std::string& path, std::string_view text);

// Writes to standard output; a failed write is a fatal stop.
void write_stdout(std::string_view text);

}  // namespace zymc::cli
