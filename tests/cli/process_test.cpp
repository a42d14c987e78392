// The guarded reads and writes: what they give back and how they describe failures.
#include "cli/process.hpp"
#include "cli/roads.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"
#include "support/test_support.hpp"

namespace zymc::cli {
namespace {

namespace fs = std::filesystem;

// Hides the inherited path() with one that gives a std::string, the form the tests pass to the
// read and write calls. The qualified call to TempDirTest::path is needed, since a plain
// path(name) here would call itself without end.
class ProcessIo : public testing::TempDirTest {
 protected:
  std::string path(const std::string& name) const { return TempDirTest::path(name).string(); }
};

TEST_F(ProcessIo, ReadsWholeFilesOfValidUtf8) {
  // A two-byte character, a CR LF pair and a four-byte character: the equality below fails if the
  // reader changes line endings or drops bytes.
  const std::string text = "# Title \xC3\xA9\r\n\n- a: \xF0\x9F\x98\x80\n";
  write("doc.zym.md", text);
  IoResult r = read_text_file(path("doc.zym.md"));
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.text, text);
  // An empty file is a success with nothing in it, so callers must look at ok and not at whether
  // text is empty.
  write("empty.md", "");
  EXPECT_TRUE(read_text_file(path("empty.md")).ok);
}

TEST_F(ProcessIo, ReadFailuresCarryTheSystemsDescription) {
  // The bytes FF and FE occur nowhere in valid UTF-8, while E2 82 in the next file is a correct
  // start of a three-byte character that the end of the file cuts off.
  write("bad.md", "ok \xff\xfe then");
  write("truncated.md", "\xE2\x82");
  fs::create_directory(path("folder"));
  struct Case {
    std::string file;
    std::string error;
  };
  const Case cases[] = {
      {path("missing.md"), "No such file or directory"},
      {path("folder"), "Is a directory"},
      {path("bad.md"), "stream did not contain valid UTF-8"},
      {path("truncated.md"), "stream did not contain valid UTF-8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    IoResult r = read_text_file(c.file);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, c.error);
    // The valid "ok " before the bad bytes must not come back either: a failed read gives no
    // partial text.
    EXPECT_EQ(r.text, "");
  }
}

TEST_F(ProcessIo, WritesExactlyTheTextAndReplacesOldContent) {
  // The old content has to be the longer one: if the file were not truncated, its tail would
  // remain after "[]".
  write("out.json", "old content that is longer than the new one");
  IoResult w = write_text_file(path("out.json"), "[]");
  EXPECT_TRUE(w.ok) << w.error;
  EXPECT_EQ(testing::read_file(path("out.json")), "[]");
  // Writing no bytes still creates the file.
  EXPECT_TRUE(write_text_file(path("new.json"), "").ok);
  EXPECT_TRUE(fs::exists(path("new.json")));
}

TEST_F(ProcessIo, WriteFailuresCarryTheSystemsDescription) {
  // Missing parent folders are not created; the write fails instead.
  IoResult r = write_text_file(path("no/such/folder/out.json"), "x");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "No such file or directory");
  fs::create_directory(path("folder"));
  r = write_text_file(path("folder"), "x");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "Is a directory");
}

}  // namespace
}  // namespace zymc::cli

namespace zymc::cli {
namespace {

// Failure reports: the message goes to standard error, and the status comes back to the
// road, which returns it; nothing ends the process.
TEST(ProcessReports, WriteTheMessageAndGiveBackTheStatus) {
  struct Case {
    std::function<int()> report;
    int status;
    std::string err;
  };
  // The lambdas let calls with different arguments share one table. With a detail, report_fatal
  // joins the two texts by ": "; both functions end the line themselves, and only report_failure
  // is given its status.
  const std::vector<Case> cases = {
      {[] { return report_fatal("Failed to read stdin", std::string("broken pipe")); }, 101,
       "Failed to read stdin: broken pipe\n"},
      {[] { return report_fatal("Missing 'command' field"); }, 101, "Missing 'command' field\n"},
      {[] { return report_failure(1, "Error: no such table: x"); }, 1, "Error: no such table: x\n"},
  };
  for (const Case& c : cases) {
    ::testing::internal::CaptureStderr();
    const int status = c.report();
    // Reading the captured text also ends the capture, which must happen before the next round
    // starts another, as GoogleTest allows one at a time.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.err);
    EXPECT_EQ(status, c.status);
  }
}

}  // namespace
}  // namespace zymc::cli
