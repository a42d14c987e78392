// Drives one `zymc mcp` server through a series of changes to a workspace on disk: after
// each change the answers of that server (which keeps the workspace between calls) are
// compared with those of a server started afresh. Prints a JSON summary on standard output:
// for each change, whether the answers were equal.
//
// Usage: node warm.mjs <zymc binary> <workspace folder (changed in place)>
import fs from "node:fs";
import path from "node:path";
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";

const [binary, ws] = process.argv.slice(2);
if (!binary || !ws) {
  console.error("usage: node warm.mjs <zymc binary> <workspace folder>");
  process.exit(2);
}

async function connect() {
  const transport = new StdioClientTransport({ command: binary, args: ["mcp"], stderr: "ignore" });
  const client = new Client({ name: "zymc-e2e-warm", version: "1.0.0" });
  await client.connect(transport);
  return client;
}

const questions = [
  ["zymc_query_sql", { path: ws, sql: "SELECT * FROM objects" }],
  ["zymc_query_sql", { path: ws, sql: "SELECT * FROM edges" }],
  ["zymc_validate_references", { path: ws }],
  ["zymc_search_objects", { path: ws, query: "a" }],
  ["zymc_dump_index", { path: ws }],
];

async function answers(client) {
  const texts = [];
  for (const [name, args] of questions) {
    const result = await client.callTool({ name, arguments: args });
    texts.push(result.content?.[0]?.text ?? "");
  }
  return JSON.stringify(texts);
}

const write = (rel, text) => {
  fs.mkdirSync(path.dirname(path.join(ws, rel)), { recursive: true });
  fs.writeFileSync(path.join(ws, rel), text);
};
const changes = [
  ["nothing", () => {}],
  ["edit", () => write("a.zym.md", "# A [[a: Thing]]\n- next: [[#c]]\n")],
  ["create", () => write("c.zym.md", "# C [[c: Thing]]\n- back: [[#a]]\n")],
  ["delete", () => fs.rmSync(path.join(ws, "b.zym.md"))],
  ["readme", () => write("readme.zym.md", "# Renamed [[renamed: __Workspace]]\n")],
  ["ignore file", () => write(".zymcignore", "c.zym.md\n")],
];

const summary = { changes: {} };
let kept;
try {
  kept = await connect();
  await answers(kept);
  for (const [name, change] of changes) {
    change();
    const warm = await answers(kept);
    const fresh = await connect();
    const cold = await answers(fresh);
    await fresh.close();
    summary.changes[name] = warm === cold;
  }
} catch (e) {
  summary.failure = String(e?.stack ?? e);
} finally {
  if (kept) await kept.close().catch(() => {});
}
process.stdout.write(JSON.stringify(summary) + "\n");
