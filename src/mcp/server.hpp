// The MCP server: its identity, the answer to each request method, the service over
// standard input and output, and the start-up of the `mcp` subcommand.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "json/json.hpp"
#include "mcp/tools.hpp"
#include "rpc/message.hpp"
#include "rpc/thread_pool.hpp"

namespace zymc::mcp {

inline constexpr const char* kServerName = "zymc-mcp";
inline constexpr const char* kServerVersion = "2.0.1";
inline constexpr const char* kProtocolVersion = "2025-03-26";

// The result of "initialize", whatever protocol version the client names.
Json server_information();

// The answer to one request: a result, or a JSON-RPC error.
using DispatchOutcome = std::variant<Json, rpc::RpcError>;

// Answers one request method with its parameters (null when it has none).
DispatchOutcome dispatch_mcp_request(const McpServer& server, const std::string& method, const Json& params);

// Serves the protocol over the two file descriptors, one message per line, until the
// input ends: the initialize handshake (pings before the initialized notification are
// answered), then every request on the worker pool; a batch (a JSON array of messages) is
// answered by one array holding the answers of its requests. Requests already received
// when the input ends are answered before it returns. Returns the description of a failed
// handshake, or nothing.
std::optional<std::string> serve_mcp(const McpServer& server, int in_fd, int out_fd, rpc::ThreadPool& pool);

// The server's settings from the command line: the force root, the runner of `pool` for
// the loads and, after checking and composing them once, the served --with paths; or the
// message of a refused set (the caller ends with status 2).
std::variant<ops::ServeSettings, std::string> configure_mcp_settings(const std::optional<std::string>& force_root,
                                                                    const std::vector<std::string>& with,
                                                                    rpc::ThreadPool& pool);

// Builds the server with the settings (and a cache of the workspaces kept between calls)
// and serves standard input and output until the input ends; a failed handshake is
// reported on standard error. Always returns normally.
void serve_mcp_stdio(ops::ServeSettings settings, rpc::ThreadPool& pool);

}  // namespace zymc::mcp
