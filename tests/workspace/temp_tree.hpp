// A scratch folder tree for loader tests, removed when the test ends.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "json/json.hpp"

namespace zymc::workspace {

class TempTree : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/zymc-ws-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::filesystem::path path(const std::string& rel = "") const { return rel.empty() ? dir_ : dir_ / rel; }

  void write(const std::string& rel, const std::string& bytes) const {
    std::filesystem::create_directories(path(rel).parent_path());
    std::ofstream(path(rel), std::ios::binary) << bytes;
  }

  std::filesystem::path dir_;
};

// The `__id` of every object, in order.
inline std::vector<std::string> ids_of(const std::vector<Json>& objects) {
  std::vector<std::string> out;
  for (const Json& o : objects) out.push_back(o.value("__id", std::string("?")));
  return out;
}

}  // namespace zymc::workspace
