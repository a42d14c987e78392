// Shared helpers of the end-to-end tests: JSON reading, the usage hint and the client side
// of MCP sessions.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <string>
#include <vector>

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
// Node.js, npm or the registry is missing. Tests run in parallel, so the folder is locked
// while it is checked and installed: only one `npm ci` runs in it at a time.
inline void install_npm_client(const std::filesystem::path& dir, const std::string& probe) {
  ASSERT_TRUE(testing::have_program("node")) << "Node.js is needed for the client tests (scripts/install-deps installs it)";
  ASSERT_TRUE(testing::have_program("npm")) << "npm is needed for the client tests (scripts/install-deps installs it)";
  const int lock = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(lock, 0) << "cannot open " << dir.string();
  struct Unlock {
    int fd;
    ~Unlock() { ::close(fd); }
  } unlock{lock};
  ASSERT_EQ(::flock(lock, LOCK_EX), 0) << "cannot lock " << dir.string();
  if (std::filesystem::exists(dir / "node_modules" / probe)) return;
  const auto install = testing::run_program({"npm", "ci", "--no-audit", "--no-fund"}, "", dir.string());
  ASSERT_EQ(install.status, 0) << "npm install of the client libraries in " << dir.string()
                               << " failed (is the npm registry reachable?):\n"
                               << install.out << install.err;
}

// An MCP client's side of a session: the handshake, then one line per message.
inline const std::string kInitialize =
    R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2024-11-05","capabilities":{},"clientInfo":{"name":"e2e","version":"1"}}})";
inline const std::string kInitialized = R"({"jsonrpc":"2.0","method":"notifications/initialized"})";

inline std::string session(const std::vector<std::string>& messages) {
  std::string input = kInitialize + "\n" + kInitialized + "\n";
  for (const auto& m : messages) input += m + "\n";
  return input;
}

inline std::string tool_call(int id, const std::string& name, const Json& arguments) {
  Json call = {{"jsonrpc", "2.0"}, {"id", id}, {"method", "tools/call"}, {"params", {{"name", name}, {"arguments", arguments}}}};
  return json::dump(call, false);
}

inline const char* const kUsageHint = "\n\nFor more information, try '--help'.\n";

inline bool ends_with(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace zymc::e2e
