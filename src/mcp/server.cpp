/*
 * Maps each request method to its answer. Listing and identity methods build their result
 * directly, while tool calls and resource reads first check the shape of their parameters and then
 * hand over to the registered handler or to read_resource. Malformed parameters, unknown tools and
 * unknown methods become JSON-RPC errors; a resource that cannot be read still yields a normal
 * result with the error inside.
 */
#include "mcp/server.hpp"

#include "mcp/resources.hpp"

namespace zymc::mcp {
namespace {

constexpr std::string_view kInstructions =
    "ZYMC workspace tools: locate/describe/search objects, find references, rename (diff-only), validate, query "
    "SQL, traverse the reference graph, and read zymc:// resources. Every tool resolves the workspace from a "
    "`path` argument; a server started with -w answers over that composed set, and `path` must lie inside one "
    "of its workspaces.";

rpc::RpcError invalid_params(std::string what) { return {rpc::kInvalidParams, "invalid params: " + what}; }

DispatchOutcome call_tool(const McpServer& server, const Json& params) {
  if (!params.is_object()) return invalid_params("expected an object with a tool `name`");
  const auto name = params.find("name");
  if (name == params.end() || !name->is_string()) return invalid_params("`name` must be a string");
  // The lookup comes before the check of `arguments`, so a call with an unknown name and bad
  // arguments is answered with "tool not found".
  const ToolEntry* entry = server.tools.find(name->get_ref<const std::string&>());
  if (!entry) return rpc::RpcError{rpc::kInvalidParams, "tool not found"};
  // Gives the reference below something lasting to bind to when the key is absent, so handlers see
  // missing and null arguments alike, as null.
  static const Json kNull;
  const auto arguments = params.find("arguments");
  const Json& args = arguments == params.end() ? kNull : *arguments;
  if (!args.is_null() && !args.is_object()) return invalid_params("`arguments` must be an object");
  ToolOutcome outcome = entry->handler(args);
  // A handler can itself refuse a call with a JSON-RPC error, which is passed on unchanged.
  if (auto* error = std::get_if<rpc::RpcError>(&outcome)) return *error;
  return std::move(std::get<Json>(outcome));
}

DispatchOutcome read(const McpServer& server, const Json& params) {
  if (!params.is_object()) return invalid_params("expected an object with a `uri`");
  const auto uri = params.find("uri");
  if (uri == params.end() || !uri->is_string()) return invalid_params("`uri` must be a string");
  return read_resource(uri->get<std::string>(), server.settings);
}

// Answers a list method for which the server has nothing to offer with an empty array, so clients
// that ask get a result instead of an error.
Json named_list(const char* key) {
  Json r = Json::object();
  r[key] = Json::array();
  return r;
}

}  // namespace

Json server_information() {
  Json capabilities = Json::object();
  // An empty object declares the capability without any of its optional features, such as change
  // notifications.
  capabilities["resources"] = Json::object();
  capabilities["tools"] = Json::object();
  Json info = Json::object();
  info["name"] = kServerName;
  info["version"] = kServerVersion;
  Json r = Json::object();
  r["protocolVersion"] = kProtocolVersion;
  r["capabilities"] = std::move(capabilities);
  r["serverInfo"] = std::move(info);
  r["instructions"] = kInstructions;
  return r;
}

DispatchOutcome dispatch_mcp_request(const McpServer& server, const std::string& method, const Json& params) {
  if (method == "initialize") return server_information();
  if (method == "ping") return Json::object();
  if (method == "tools/list") {
    Json tools = Json::array();
    // Sends all tools in registry order in one answer; the parameters are not consulted, so there
    // is no paging.
    for (const auto& entry : server.tools.entries()) tools.push_back(entry.descriptor);
    Json r = Json::object();
    r["tools"] = std::move(tools);
    return r;
  }
  if (method == "tools/call") return call_tool(server, params);
  if (method == "resources/list") return list_resources();
  if (method == "resources/read") return read(server, params);
  if (method == "resources/templates/list") return named_list("resourceTemplates");
  if (method == "prompts/list") return named_list("prompts");
  if (method == "completion/complete") {
    Json completion = Json::object();
    completion["values"] = Json::array();
    Json r = Json::object();
    r["completion"] = std::move(completion);
    return r;
  }
  // Refused methods, and any method the server does not know, carry the method's name.
  return rpc::RpcError{rpc::kMethodNotFound, method};
}

}  // namespace zymc::mcp
