// Shared helpers of the end-to-end tests: a scratch folder per test and JSON reading.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "json/json.hpp"
#include "support/test_support.hpp"

namespace zymc::e2e {

class ScratchDir : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/zymc-e2e-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  std::string write(const std::string& name, const std::string& bytes) const {
    std::ofstream(path(name), std::ios::binary) << bytes;
    return path(name);
  }

  std::filesystem::path dir_;
};

inline Json json_of(const std::string& text) {
  auto r = json::parse(text);
  EXPECT_TRUE(r.value) << r.error << "\n" << text;
  return r.value.value_or(Json());
}

inline const char* const kUsageHint = "\n\nFor more information, try '--help'.\n";

inline bool ends_with(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace zymc::e2e
