// The table of the 14 MCP tools: each tool's descriptor (name, description, input schema)
// and its call handler, which decodes the call's arguments and runs the tool over the
// server's settings.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "json/json.hpp"
#include "ops/settings.hpp"
#include "rpc/message.hpp"

namespace zymc::mcp {

// A tool result, or the JSON-RPC error of arguments that do not decode.
using ToolOutcome = std::variant<Json, rpc::RpcError>;

// Takes the call's "arguments" (null when the call has none).
using ToolHandler = std::function<ToolOutcome(const Json& arguments)>;

struct ToolEntry {
  Json descriptor;  // {"name", "description", "inputSchema"}
  ToolHandler handler;
};

// The tools in registration order, found by exact name.
class ToolTable {
 public:
  void add(ToolEntry entry);
  const ToolEntry* find(std::string_view name) const;
  const std::vector<ToolEntry>& entries() const { return entries_; }

 private:
  std::vector<ToolEntry> entries_;
  std::unordered_map<std::string, std::size_t> by_name_;
};

// The server's only state: built once before serving and read-only afterwards.
struct McpServer {
  ToolTable tools;
  ops::ServeSettings settings;  // passed with every request
};

// The server with every tool, each row naming the tool, its description, its argument
// record (decoded straight into the record) and its body.
McpServer build_tool_table(ops::ServeSettings settings = {});

}  // namespace zymc::mcp
