// Drives `zymc mcp` with the official MCP client: connects over standard input and
// output, lists the tools and resources, calls every tool once and reads every resource,
// then prints a JSON summary on standard output.
//
// Usage: node client.mjs <zymc binary> <workspace folder>
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";

const [binary, ws] = process.argv.slice(2);
if (!binary || !ws) {
  console.error("usage: node client.mjs <zymc binary> <workspace folder>");
  process.exit(2);
}

const calls = {
  zymc_locate_object: { path: ws, ref: "db" },
  zymc_find_references: { path: ws, id: "ana" },
  zymc_rename_object: { path: ws, old_id: "ana", new_id: "anna" },
  zymc_describe_object: { path: ws, ref: "ana" },
  zymc_outline_file: { path: ws, file: "services.zym.md" },
  zymc_search_objects: { path: ws, query: "api" },
  zymc_validate_references: { path: ws },
  zymc_get_tree: { path: ws, limit: 5 },
  zymc_query_sql: { path: ws, sql: "SELECT __id FROM objects WHERE __kind = 'Service' ORDER BY __id" },
  zymc_dump_index: { path: ws, kind: "Service" },
  zymc_traverse_graph: { path: ws, start_id: "web", direction: "outgoing", depth: 2 },
  zymc_find_path: { path: ws, from_id: "web", to_id: "db" },
  zymc_describe_metamodel: { path: ws },
  zymc_get_guide: {},
};

const transport = new StdioClientTransport({ command: binary, args: ["mcp"], stderr: "ignore" });
const client = new Client({ name: "zymc-e2e", version: "1.0.0" });
const summary = { server: null, instructions: null, tools: [], resources: [], calls: {}, reads: {} };

try {
  await client.connect(transport);
  summary.server = client.getServerVersion();
  summary.instructions = client.getInstructions() ?? null;

  const tools = await client.listTools();
  summary.tools = tools.tools.map((t) => t.name);

  for (const tool of tools.tools) {
    const args = calls[tool.name];
    if (!args) {
      summary.calls[tool.name] = { missing: true };
      continue;
    }
    const result = await client.callTool({ name: tool.name, arguments: args });
    const text = result.content?.[0]?.text ?? "";
    const entry = { isError: result.isError, contentItems: result.content?.length ?? 0 };
    if (tool.name === "zymc_get_guide") {
      entry.guideStart = text.split("\n")[0];
    } else {
      const envelope = JSON.parse(text);
      entry.success = envelope.success;
      if (!envelope.success) entry.error = envelope.error;
    }
    summary.calls[tool.name] = entry;
  }

  const resources = await client.listResources();
  summary.resources = resources.resources.map((r) => r.uri);
  const reads = [
    "zymc://guide",
    `zymc://tree?path=${encodeURIComponent(ws)}`,
    `zymc://object/db?path=${encodeURIComponent(ws)}`,
    `zymc://diagnostics?path=${encodeURIComponent(ws)}`,
  ];
  for (const uri of reads) {
    const read = await client.readResource({ uri });
    const item = read.contents[0];
    const entry = { uri: item.uri, mimeType: item.mimeType };
    if (item.mimeType === "application/json") entry.success = JSON.parse(item.text).success;
    else entry.guideStart = item.text.split("\n")[0];
    summary.reads[uri.split("?")[0]] = entry;
  }
  await client.ping();
  summary.pinged = true;
} catch (e) {
  summary.failure = String(e?.stack ?? e);
} finally {
  await client.close().catch(() => {});
}
process.stdout.write(JSON.stringify(summary) + "\n");
