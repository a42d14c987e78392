// Start-up of the MCP server: its settings from the command line, and serving the standard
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
std::optional<std::string> outside_force_root(const ops::ServeSettings& settings, const std::string& shown,
                                              const std::filesystem::path& target) {
  const auto& root = settings.force_root;
  if (!root) return std::nullopt;
  auto checked = ops::check_path_containment(*root, target);
  const auto* refusal = std::get_if<ops::Error>(&checked);
  if (!refusal) return std::nullopt;
  return "--with path " + shown + " is outside --force-root: " + refusal->message;
}

}  // namespace

std::variant<ops::ServeSettings, std::string> configure_mcp_settings(const std::optional<std::string>& force_root,
                                                                    const std::vector<std::string>& with,
                                                                    rpc::ThreadPool& pool) {
  ops::ServeSettings settings;
  settings.parallel = &pool.runner();
  if (force_root) settings.force_root = *force_root;
  if (with.empty()) return settings;
  for (const auto& path : with) {
    if (auto refusal = outside_force_root(settings, path, path)) return *refusal;
  }
  {
    workspace::LoadOptions options(parser::OutputFormat::Minimal);
    options.parallel = &pool.runner();
    auto composed = workspace::compose_with_paths(with, options);
    if (auto* message = std::get_if<std::string>(&composed)) return *message;
    for (const auto& info : std::get<workspace::LoadedWorkspace>(composed).workspaces) {
      if (auto refusal = outside_force_root(settings, info.root, info.root)) return *refusal;
    }
  }
  settings.served_with_paths = with;
  return settings;
}

void serve_mcp_stdio(ops::ServeSettings settings, rpc::ThreadPool& pool) {
  // A client that goes away must not end the process with a signal; the failed write is
  // noticed instead.
  std::signal(SIGPIPE, SIG_IGN);
  // The workspaces kept between calls live as long as the process: never freed (held from a
  // static), so that the end of the process does not wait for them.
  static ops::WorkspaceCache* const kept = new ops::WorkspaceCache(ops::kDefaultKeptWorkspaces);
  settings.workspace_cache = kept;
  const McpServer server = build_tool_table(std::move(settings));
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
