// The build's install rule (what `make install` runs): the program lands in PREFIX/bin under
// DESTDIR, the built program whole, and runs from there.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "e2e/e2e_support.hpp"

namespace zymc::e2e {
namespace {

namespace fs = std::filesystem;
using testing::run_program;

TEST(Install, PutsTheProgramInPrefixBinUnderDestdir) {
  ASSERT_TRUE(testing::have_program("cmake"));
  testing::TempDir stage;
  const fs::path build_dir = fs::path(ZYMC_BINARY).parent_path();
  const auto install = run_program({"env", "DESTDIR=" + stage.path().string(), "cmake", "--install",
                                    build_dir.string(), "--prefix", "/opt/zymc-test"});
  ASSERT_EQ(install.status, 0) << install.out << install.err;

  const fs::path installed = stage.path("opt/zymc-test/bin/zymc");
  ASSERT_TRUE(fs::is_regular_file(installed)) << install.out;
  EXPECT_EQ(fs::file_size(installed), fs::file_size(ZYMC_BINARY)) << "the installed program is not the built one";
  // Nothing is written outside DESTDIR.
  EXPECT_FALSE(fs::exists("/opt/zymc-test"));

  const auto version = run_program({installed.string(), "--version"});
  EXPECT_EQ(version.status, 0) << version.err;
  EXPECT_TRUE(version.out.starts_with("zymc ")) << version.out;
}

}  // namespace
}  // namespace zymc::e2e
