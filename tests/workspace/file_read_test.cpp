// Reading a file through the descriptor that opened it: links and folders that lead out of
// the directory, and anything that is not a regular file, are never read.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "workspace/file_read.hpp"
#include "support/temp_dir.hpp"

namespace zymc::workspace {
namespace {

namespace fs = std::filesystem;

class FileRead : public testing::TempDirTest {};

TEST_F(FileRead, OnlyRegularFilesInsideTheDirectoryAreRead) {
  write("root/a.zym.md", "inside\n");
  write("root/bad.zym.md", "caf\xe9\n");
  write("outside/secret.zym.md", "secret\n");
  fs::create_directories(path("root/dir.zym.md"));
  fs::create_symlink(path("root/a.zym.md"), path("root/inner_link.zym.md"));
  fs::create_symlink(path("outside/secret.zym.md"), path("root/outer_link.zym.md"));
  fs::create_symlink("../outside/secret.zym.md", path("root/relative_link.zym.md"));
  fs::create_directory_symlink(path("outside"), path("root/linked_dir"));
  ASSERT_EQ(::mkfifo(path("root/pipe.zym.md").c_str(), 0600), 0);

  const fs::path root = fs::canonical(path("root"));
  struct Case {
    std::string file;
    std::optional<std::string> text;
  };
  const std::vector<Case> cases = {
      {"root/a.zym.md", "inside\n"},
      {"root/inner_link.zym.md", "inside\n"},
      {"root/outer_link.zym.md", std::nullopt},
      {"root/relative_link.zym.md", std::nullopt},
      {"root/linked_dir/secret.zym.md", std::nullopt},
      {"outside/secret.zym.md", std::nullopt},
      {"root/dir.zym.md", std::nullopt},
      {"root/pipe.zym.md", std::nullopt},  // refused without waiting for a writer
      {"root/bad.zym.md", std::nullopt},
      {"root/missing.zym.md", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(read_utf8_file(path(c.file), root), c.text);
  }
  // The same link read with a boundary that holds its target.
  EXPECT_EQ(read_utf8_file(path("root/outer_link.zym.md"), fs::canonical(path())), "secret\n");
}

}  // namespace
}  // namespace zymc::workspace
