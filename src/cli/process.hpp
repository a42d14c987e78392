// Process-level steps of the command-line roads: the failure reports each road returns
// as its status (the fatal one, status 101, for a step the program cannot carry on from),
// the guarded reads and writes of the parse, rebuild and lsp-debug roads, and keeping
// large values alive until the process ends. No road ends the process: `main` does.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace zymc::cli {

inline constexpr int kFatalStatus = 101;

// Writes `message`, then ": " and `cause` when there is one, and a line break to standard
// error (standard output written out first); returns 101.
int report_fatal(std::string_view message, const std::optional<std::string>& cause = std::nullopt);

// Writes `message` and a line break to standard error (standard output written out
// first); returns `status`.
int report_failure(int status, std::string_view message);

// Hands a value over to be freed never: a road that ends the process right after its
// output keeps a large document or workspace from being taken apart value by value. The
// value stays reachable until the process ends; the result is the kept value.
template <class T>
T& keep_until_exit(T value);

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

// A file written in pieces the way write_text_file writes it whole: a regular file (or a
// new one) is written beside the target and put in its place by commit(), and removed if
// anything fails or commit() is never reached.
class FileWriter {
 public:
  FileWriter() = default;
  FileWriter(const FileWriter&) = delete;
  FileWriter& operator=(const FileWriter&) = delete;
  ~FileWriter();
  IoResult open(const std::string& path);
  // After a failure, nothing more is written and every call fails with the same error.
  IoResult write(std::string_view piece);
  IoResult commit();

 private:
  IoResult fail(int err);
  int fd_ = -1;
  std::string temp_;        // the file being written beside the target, when replacing
  std::string final_path_;  // the file it replaces
  std::string error_;
};

// The guarded steps: the result, or nothing (false) once the fatal report "Failed to read
// input file", "Failed to read stdin" or "Failed to write output file" is written; the
// road then returns kFatalStatus.
std::optional<std::string> input_file_text(const std::string& path);
std::optional<std::string> stdin_text();
bool output_file_write(const std::string& path, std::string_view text);
// output_file_write in pieces: the file is opened with the first piece; the first failure
// writes the fatal report, and every later call then returns false.
class OutputFile {
 public:
  explicit OutputFile(std::string path) : path_(std::move(path)) {}
  bool write(std::string_view piece);
  // Puts the file in place (opened first if nothing was written).
  bool finish();

 private:
  std::string path_;
  FileWriter file_;
  bool opened_ = false;
  bool failed_ = false;
};

// Writes to standard output. The first failed write writes the fatal report "Failed to
// write to stdout" and returns false, as does every later write, which writes nothing;
// the road then returns kFatalStatus.
bool write_stdout(std::string_view text);

// ---------------------------------------------------------------------------------------

void keep_value(std::shared_ptr<void> value);

template <class T>
T& keep_until_exit(T value) {
  auto kept = std::make_shared<T>(std::move(value));
  T& ref = *kept;
  keep_value(std::move(kept));
  return ref;
}

}  // namespace zymc::cli
