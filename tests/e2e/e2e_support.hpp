// Shared helpers of the end-to-end tests: JSON reading and the usage hint.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "json/json.hpp"
#include "support/temp_dir.hpp"
#include "support/test_support.hpp"

namespace zymc::e2e {

inline Json json_of(const std::string& text) {
  auto r = json::parse(text);
  EXPECT_TRUE(r.value) << r.error << "\n" << text;
  return r.value.value_or(Json());
}

// Installs the pinned npm packages of a client folder under tests/e2e (from its lockfile)
// unless `probe`, a path inside its node_modules, is already there. Fails the test when
// Node.js, npm or the registry is missing.
inline void install_npm_client(const std::filesystem::path& dir, const std::string& probe) {
  ASSERT_TRUE(testing::have_program("node")) << "Node.js is needed for the client tests (scripts/install-deps installs it)";
  ASSERT_TRUE(testing::have_program("npm")) << "npm is needed for the client tests (scripts/install-deps installs it)";
  if (std::filesystem::exists(dir / "node_modules" / probe)) return;
  const auto install = testing::run_program({"npm", "ci", "--no-audit", "--no-fund"}, "", dir.string());
  ASSERT_EQ(install.status, 0) << "npm install of the client libraries in " << dir.string()
                               << " failed (is the npm registry reachable?):\n"
                               << install.out << install.err;
}

inline const char* const kUsageHint = "\n\nFor more information, try '--help'.\n";

inline bool ends_with(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace zymc::e2e
