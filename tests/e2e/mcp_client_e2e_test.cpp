// The real-client check: the official MCP client library (installed with npm into
// tests/e2e/mcp_client) connects to `zymc mcp`, lists and calls every tool and reads every
// resource; client.mjs prints a summary that is checked here.
#include <filesystem>

#include "e2e/e2e_support.hpp"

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

}  // namespace
}  // namespace zymc::e2e
