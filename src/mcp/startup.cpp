// Start-up of the MCP server: the process-wide settings, and serving the standard
// streams.
#include <csignal>
#include <cstdio>
#include <exception>

#include "mcp/server.hpp"
#include "ops/index_context.hpp"
#include "ops/settings.hpp"
#include "ops/workspace_cache.hpp"
#include "workspace/loaders.hpp"

namespace zymc::mcp {
namespace {

// The refusal message of a path that is not inside the force root.
std::optional<std::string> outside_force_root(const std::string& shown, const std::filesystem::path& target) {
  const auto* root = ops::force_root();
  if (!root) return std::nullopt;
  auto checked = ops::check_path_containment(*root, target);
  const auto* refusal = std::get_if<Json>(&checked);
  if (!refusal) return std::nullopt;
  std::string reason = "outside the force-root";
  const Json::json_pointer pointer("/error/message");
  if (refusal->contains(pointer) && (*refusal)[pointer].is_string()) reason = (*refusal)[pointer].get<std::string>();
  return "--with path " + shown + " is outside --force-root: " + reason;
}

}  // namespace

std::optional<std::string> configure_mcp_settings(const std::optional<std::string>& force_root,
                                                  const std::vector<std::string>& with, rpc::ThreadPool& pool) {
  ops::set_parallel_runner(&pool.runner());
  if (force_root) ops::set_force_root(*force_root);
  if (with.empty()) return std::nullopt;
  for (const auto& path : with) {
    if (auto refusal = outside_force_root(path, path)) return refusal;
  }
  {
    workspace::LoadOptions options(parser::OutputFormat::Minimal);
    options.parallel = &pool.runner();
    auto composed = workspace::compose_with_paths(with, options);
    if (auto* message = std::get_if<std::string>(&composed)) return *message;
    for (const auto& info : std::get<workspace::LoadedWorkspace>(composed).workspaces) {
      if (auto refusal = outside_force_root(info.root, info.root)) return refusal;
    }
  }
  ops::set_served_with_paths(with);
  return std::nullopt;
}

void serve_mcp_stdio(rpc::ThreadPool& pool) {
  // A client that goes away must not end the process with a signal; the failed write is
  // noticed instead.
  std::signal(SIGPIPE, SIG_IGN);
  // The workspaces kept between calls live as long as the process: never freed, so that
  // the end of the process does not wait for them.
  ops::set_workspace_cache(new ops::WorkspaceCache(ops::kDefaultKeptWorkspaces));
  const McpServer server = build_tool_table();
  try {
    if (auto failure = serve_mcp(server, 0, 1, pool)) {
      std::fprintf(stderr, "[mcp] failed to start server: %s\n", failure->c_str());
    }
  } catch (const std::exception& e) {
    // The service could not go on (no worker thread could be started, memory ran out).
    std::fprintf(stderr, "[mcp] service error: the service loop failed: %s\n", e.what());
  }
  std::fflush(stderr);
}

}  // namespace zymc::mcp
