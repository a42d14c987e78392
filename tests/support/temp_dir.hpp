// A scratch folder for a test: a fresh directory under the system's temporary folder,
// removed with everything in it when the test is done. `TempDir` is the folder as a value;
// `TempDirTest` gives every test of a fixture one of its own.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace zymc::testing {

class TempDir {
 public:
  TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir();

  // The folder, in canonical form.
  const std::filesystem::path& path() const { return path_; }
  // A path below the folder.
  std::filesystem::path path(const std::string& relative) const { return path_ / relative; }

  // Writes `bytes` to `relative`, creating the folders on the way; returns its path.
  std::filesystem::path write(const std::string& relative, std::string_view bytes) const;

 private:
  std::filesystem::path path_;
};

class TempDirTest : public ::testing::Test {
 protected:
  const std::filesystem::path& dir() const { return temp_.path(); }
  std::filesystem::path path(const std::string& relative = "") const {
    return relative.empty() ? temp_.path() : temp_.path(relative);
  }
  std::filesystem::path write(const std::string& relative, std::string_view bytes) const {
    return temp_.write(relative, bytes);
  }

 private:
  TempDir temp_;
};

}  // namespace zymc::testing
