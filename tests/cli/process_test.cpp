// The guarded reads and writes: what they give back and how they describe failures.
#include "cli/process.hpp"
#include "cli/roads.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/temp_dir.hpp"
#include "support/test_support.hpp"

namespace zymc::cli {
namespace {

namespace fs = std::filesystem;

class ProcessIo : public testing::TempDirTest {
 protected:
  std::string path(const std::string& name) const { return TempDirTest::path(name).string(); }
};

TEST_F(ProcessIo, ReadsWholeFilesOfValidUtf8) {
  const std::string text = "# Title \xC3\xA9\r\n\n- a: \xF0\x9F\x98\x80\n";
  write("doc.zym.md", text);
  IoResult r = read_text_file(path("doc.zym.md"));
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.text, text);
  write("empty.md", "");
  EXPECT_TRUE(read_text_file(path("empty.md")).ok);
}

TEST_F(ProcessIo, ReadFailuresCarryTheSystemsDescription) {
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
    EXPECT_EQ(r.text, "");
  }
}

TEST_F(ProcessIo, WritesExactlyTheTextAndReplacesOldContent) {
  write("out.json", "old content that is longer than the new one");
  IoResult w = write_text_file(path("out.json"), "[]");
  EXPECT_TRUE(w.ok) << w.error;
  EXPECT_EQ(testing::read_file(path("out.json")), "[]");
  EXPECT_TRUE(write_text_file(path("new.json"), "").ok);
  EXPECT_TRUE(fs::exists(path("new.json")));
}

TEST_F(ProcessIo, WriteFailuresCarryTheSystemsDescription) {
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

// Ending the process: the message goes to standard error, then the status.
TEST(ProcessExit, StopsWithTheGivenStatusAndMessage) {
  EXPECT_EXIT(fatal_stop("Failed to read stdin", std::string("broken pipe")), ::testing::ExitedWithCode(101),
              "^Failed to read stdin: broken pipe\n$");
  EXPECT_EXIT(fatal_stop("Missing 'command' field"), ::testing::ExitedWithCode(101), "^Missing 'command' field\n$");
  EXPECT_EXIT(fail(1, "Error: no such table: x"), ::testing::ExitedWithCode(1), "^Error: no such table: x\n$");
}

}  // namespace
}  // namespace zymc::cli
