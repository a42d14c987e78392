// The real-client check: the official MCP client library (installed with npm into
// tests/e2e/mcp_client) connects to `zymc mcp`, lists and calls every tool and reads every
// resource; client.mjs prints a summary that is checked here.
#include <filesystem>

#include "e2e/e2e_support.hpp"
#include "support/temp_dir.hpp"

namespace zymc::e2e {
namespace {

using testing::fixture_path;
using testing::run_program;

TEST(McpClientE2e, OfficialClientUsesEveryToolAndResource) {
  const std::filesystem::path dir = std::filesystem::path(ZYMC_SOURCE_DIR) / "tests/e2e/mcp_client";
  install_npm_client(dir, "@modelcontextprotocol/sdk");
  if (HasFatalFailure()) return;
  const auto r = run_program({"node", (dir / "client.mjs").string(), ZYMC_BINARY, fixture_path("mcp/ws")});
  ASSERT_EQ(r.status, 0) << r.err;
  const Json summary = json_of(r.out);
  ASSERT_FALSE(summary.contains("failure")) << summary["failure"].get<std::string>();

  EXPECT_EQ(json::dump(summary["server"], false), R"({"name":"zymc-mcp","version":"2.0.1"})");
  EXPECT_EQ(summary["tools"].size(), 14u);
  EXPECT_EQ(summary["resources"],
            Json::array({"zymc://guide", "zymc://tree", "zymc://object/{id}", "zymc://diagnostics"}));
  for (const auto& name : summary["tools"]) {
    const Json& call = summary["calls"][name.get<std::string>()];
    SCOPED_TRACE(name.get<std::string>());
    EXPECT_EQ(call["isError"], false) << json::dump(call, false);
    EXPECT_EQ(call["contentItems"], 1);
    if (name == "zymc_get_guide") {
      EXPECT_EQ(call["guideStart"], "# ZYMC: Guide for AI Agents [[zymc_guide]]");
    } else {
      EXPECT_EQ(call["success"], true);
    }
  }
  EXPECT_EQ(summary["reads"]["zymc://guide"]["mimeType"], "text/markdown");
  for (const std::string uri : {"zymc://tree", "zymc://object/db", "zymc://diagnostics"}) {
    EXPECT_EQ(summary["reads"][uri]["mimeType"], "application/json") << uri;
    EXPECT_EQ(summary["reads"][uri]["success"], true) << uri;
  }
  EXPECT_EQ(summary["pinged"], true);
}

// One server that keeps the workspace between calls answers, after each change on disk,
// exactly what a server started afresh answers.
TEST(McpClientE2e, AKeptWorkspaceAnswersAsAFreshServer) {
  const std::filesystem::path dir = std::filesystem::path(ZYMC_SOURCE_DIR) / "tests/e2e/mcp_client";
  install_npm_client(dir, "@modelcontextprotocol/sdk");
  if (HasFatalFailure()) return;
  const testing::TempDir ws;
  ws.write("readme.zym.md", "# Shop [[shop: __Workspace]]\n");
  ws.write("a.zym.md", "# A [[a: Thing]]\n- next: [[#b]]\n");
  ws.write("b.zym.md", "# B [[b: Thing]]\n- back: [[#a]]\n- gone: [[#missing]]\n");
  const auto r = run_program({"node", (dir / "warm.mjs").string(), ZYMC_BINARY, ws.path().string()});
  ASSERT_EQ(r.status, 0) << r.err;
  const Json summary = json_of(r.out);
  ASSERT_FALSE(summary.contains("failure")) << summary["failure"].get<std::string>();
  EXPECT_EQ(json::dump(summary["changes"], false),
            R"({"nothing":true,"edit":true,"create":true,"delete":true,"readme":true,"ignore file":true})");
}

}  // namespace
}  // namespace zymc::e2e
