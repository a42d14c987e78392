// Drives `zymc lsp` through the protocol client libraries: the life cycle, documents
// opened, edited and saved, published diagnostics, the quick fix, document and workspace
// symbols, the workspace commands, files created, written, renamed and deleted on disk and
// a new ignore rule (seen by the server's own watch: this client reports no file changes),
// hover, definition, completion, references, a rename whose edits are written to the files
// of the second folder, and a clean exit. Prints a JSON summary on standard output for the C++ test to
// check; a failure is reported as {"failure": "..."}.
//
//   node client.mjs ZYMC_BINARY FOLDER RENAME_FOLDER   (both are changed: pass scratch copies)
import { spawn } from "node:child_process";
import { readFileSync, renameSync, unlinkSync, writeFileSync } from "node:fs";
import { join, relative } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import {
  createProtocolConnection,
  StreamMessageReader,
  StreamMessageWriter,
} from "vscode-languageserver-protocol/node.js";

const [binary, folder, renameFolder] = process.argv.slice(2);
const summary = {};
const uriOf = (rel) => pathToFileURL(join(folder, rel)).href;
const renameUriOf = (rel) => pathToFileURL(join(renameFolder, rel)).href;

const server = spawn(binary, ["lsp"], { stdio: ["pipe", "pipe", "pipe"] });
let stderr = "";
server.stderr.on("data", (chunk) => (stderr += chunk));
const exited = new Promise((resolve) => server.on("exit", (code) => resolve(code)));

const connection = createProtocolConnection(
  new StreamMessageReader(server.stdout),
  new StreamMessageWriter(server.stdin),
);

const logs = [];
const registrations = [];
const published = new Map(); // uri -> list of diagnostics lists, in order
const waiters = [];
let updates = 0;
connection.onNotification("window/logMessage", (params) => logs.push(params));
connection.onNotification("zymc/workspaceUpdated", () => {
  updates += 1;
  for (const w of waiters.splice(0)) w();
});
connection.onRequest("client/registerCapability", (params) => {
  registrations.push(params);
  return null;
});
connection.onNotification("textDocument/publishDiagnostics", (params) => {
  if (!published.has(params.uri)) published.set(params.uri, []);
  published.get(params.uri).push(params.diagnostics);
  for (const w of waiters.splice(0)) w();
});
connection.listen();

// The next diagnostics published for the URI after `count` earlier ones.
async function diagnosticsAfter(uri, count) {
  while ((published.get(uri) ?? []).length <= count) await new Promise((resolve) => waiters.push(resolve));
  return published.get(uri)[count];
}

// Waits for the next "zymc/workspaceUpdated" after `count` earlier ones.
async function updateAfter(count) {
  while (updates <= count) await new Promise((resolve) => waiters.push(resolve));
}

const latest = (uri) => published.get(uri).at(-1);
const command = (name, args) => connection.sendRequest("workspace/executeCommand", { command: name, arguments: args });

async function errorOf(promise) {
  try {
    await promise;
    return null;
  } catch (e) {
    return { code: e.code, message: e.message };
  }
}

const brief = (diagnostics) =>
  diagnostics.map((d) => `${d.range.start.line}:${d.range.start.character}-${d.range.end.character} ${d.code} ${d.message}`);

function outline(symbols) {
  return symbols.map((s) => (s.children ? `${s.name}(${outline(s.children).join(" ")})` : s.name));
}

async function run() {
  summary.beforeInitialize = await errorOf(
    connection.sendRequest("textDocument/documentSymbol", { textDocument: { uri: uriOf("shop/cfg.zym.md") } }),
  );

  const init = await connection.sendRequest("initialize", {
    processId: process.pid,
    rootUri: null,
    capabilities: {},
    workspaceFolders: [
      { uri: pathToFileURL(folder).href, name: "fixture" },
      { uri: pathToFileURL(renameFolder).href, name: "rename" },
    ],
  });
  summary.capabilities = init.capabilities;
  summary.serverInfo = init.serverInfo ?? null;
  summary.logsAtInitialize = logs.map((l) => `${l.type} ${l.message}`);

  connection.sendNotification("initialized", {});
  while (!logs.some((l) => l.message.startsWith("ZYMC LSP initialized"))) {
    await new Promise((resolve) => setTimeout(resolve, 10));
  }
  summary.initializedLog = logs.find((l) => l.message.startsWith("ZYMC LSP initialized")).message;
  summary.registrations = registrations;

  // A workspace document with a space in its name and non-ASCII text.
  const orders = uriOf("shop/open orders.zym.md");
  const text = readFileSync(join(folder, "shop/open orders.zym.md"), "utf8");
  connection.sendNotification("textDocument/didOpen", {
    textDocument: { uri: orders, languageId: "markdown", version: 1, text },
  });
  const opened = await diagnosticsAfter(orders, 0);
  summary.opened = brief(opened);

  const actions = await connection.sendRequest("textDocument/codeAction", {
    textDocument: { uri: orders },
    range: { start: { line: 0, character: 0 }, end: { line: 0, character: 0 } },
    context: { diagnostics: opened },
  });
  summary.actions = (actions ?? []).map((a) => ({ title: a.title, kind: a.kind, edit: a.edit.changes[orders] }));

  // The quick fix applied as the editor applies it: a ranged change; then the last line
  // replaced by a whole new text in the same notification.
  const fix = actions[0].edit.changes[orders][0];
  connection.sendNotification("textDocument/didChange", {
    textDocument: { uri: orders, version: 2 },
    contentChanges: [{ range: fix.range, text: fix.newText }],
  });
  summary.afterFix = brief(await diagnosticsAfter(orders, 1));
  connection.sendNotification("textDocument/didChange", {
    textDocument: { uri: orders, version: 3 },
    contentChanges: [
      { range: fix.range, text: "[[#nobody]]" },
      { range: { start: { line: 5, character: 8 }, end: { line: 5, character: 13 } }, text: "" },
    ],
  });
  summary.afterEdits = brief(await diagnosticsAfter(orders, 2));

  // A buffer that is not on disk: duplicates, a parsing error, a misplaced workspace.
  const scratch = uriOf("shop/scratch.zym.md");
  connection.sendNotification("textDocument/didOpen", {
    textDocument: {
      uri: scratch,
      languageId: "markdown",
      version: 1,
      text:
        "# A [[twice: T]]\n\n# B [[twice]]\n\n## Server [[server]]\n### Settings [[settings: map]]\n- nocolon\n\n" +
        "# W [[elsewhere: __Workspace]]\n",
    },
  });
  summary.scratch = brief(await diagnosticsAfter(scratch, 0));

  summary.documentSymbols = outline(
    await connection.sendRequest("textDocument/documentSymbol", { textDocument: { uri: orders } }),
  );
  summary.workspaceSymbols = (await connection.sendRequest("workspace/symbol", { query: "BOB" })).map(
    (s) => `${s.name} ${s.kind} ${s.containerName} ${s.location.uri}`,
  );

  // A save re-reads the file, re-diagnoses the other documents when its ids changed, and
  // tells the client that the workspace changed.
  let seen = updates;
  const ordersPublished = published.get(orders).length;
  connection.sendNotification("textDocument/didSave", {
    textDocument: { uri: scratch },
    text: "# Nobody [[nobody: Person]]\n",
  });
  await updateAfter(seen);
  summary.afterSave = brief(published.get(orders)[ordersPublished]);

  const sql = "SELECT __id FROM objects WHERE __kind = 'Person' ORDER BY __id";
  summary.sqlRows = (await command("zymc.runSqlQuery", [sql, orders])).rows;
  summary.sqlWrite = await command("zymc.runSqlQuery", ["DELETE FROM objects", orders]);
  const tree = await command("zymc.getWorkspaceTree", ["file"]);
  summary.tree = { mode: tree.mode, workspaces: tree.workspaces.map((w) => `${w.id} ${w.projectRoot}`) };
  summary.dumpIndex = await command("zymc.dumpIndex", []);
  summary.dumpIndexLog = logs.at(-1).message.split("\n").slice(0, 4);

  // Files on disk, each change followed by "zymc/workspaceUpdated": a new file defines the
  // missing object; a write renames its id; the file is renamed, then deleted; made again,
  // a new ignore rule hides it.
  const places = async () =>
    (await command("zymc.runSqlQuery", ["SELECT __id, __file FROM objects WHERE __kind = 'Place'", orders])).rows
      .map((r) => r.join(" "))
      .join(", ");
  async function onDisk(change, expected) {
    const before = updates;
    change();
    await updateAfter(before);
    // Reports of one change may come in more than one batch: wait for the last.
    for (let i = 0; i < 200 && (await places()) !== expected; i++) await new Promise((r) => setTimeout(r, 20));
    return { places: await places(), diagnostics: brief(latest(orders)) };
  }
  const at = (rel) => join(folder, rel);
  summary.disk = {
    created: await onDisk(() => writeFileSync(at("shop/places.zym.md"), "# Nowhere [[nowhere: Place]]\n"),
      "nowhere shop/places.zym.md"),
    modified: await onDisk(() => writeFileSync(at("shop/places.zym.md"), "# Somewhere [[somewhere: Place]]\n"),
      "somewhere shop/places.zym.md"),
    renamed: await onDisk(() => renameSync(at("shop/places.zym.md"), at("shop/spots.zym.md")),
      "somewhere shop/spots.zym.md"),
    deleted: await onDisk(() => unlinkSync(at("shop/spots.zym.md")), ""),
    recreated: await onDisk(() => writeFileSync(at("shop/places.zym.md"), "# Nowhere [[nowhere: Place]]\n"),
      "nowhere shop/places.zym.md"),
    ignored: await onDisk(() => writeFileSync(at("shop/.zymcignore"), "places.zym.md\n"), ""),
  };

  await questions();
  await renameSession();

  connection.sendNotification("textDocument/didClose", { textDocument: { uri: orders } });
  summary.unknownMethod = await errorOf(connection.sendRequest("zymc/noSuchMethod", {}));
  summary.shutdown = await connection.sendRequest("shutdown");
  summary.afterShutdown = await errorOf(connection.sendRequest("workspace/symbol", { query: "" }));
  connection.sendNotification("exit");
  summary.exitCode = await exited;
  summary.stderrTail = stderr.trim().split("\n").slice(-1);
}

const at = (uri, line, character) => ({ textDocument: { uri }, position: { line, character } });
const where = (l) =>
  `${relative(folder, fileURLToPath(l.uri))}@${l.range.start.line}:${l.range.start.character}-${l.range.end.character}`;

// Hover, definition, completion and references over a buffer that is not on disk.
async function questions() {
  const nav = uriOf("shop/nav.zym.md");
  connection.sendNotification("textDocument/didOpen", {
    textDocument: {
      uri: nav,
      languageId: "markdown",
      version: 1,
      text:
        "# Navigation \u2713 [[nav: Guide]]\n\n- who: \u00fc [[#people:bob]]\n- crew: [[#shop:ops:lead]]\n" +
        "- role: [[#node.role]]\n- find: [[#bo\n- fuzzy: [[#stfb\n- kind: [[x:\n- members: [[#staff.\n",
    },
  });
  await diagnosticsAfter(nav, 0);

  const hover = async (line, character) =>
    (await connection.sendRequest("textDocument/hover", at(nav, line, character)))?.contents ?? null;
  summary.hover = [await hover(2, 12), await hover(4, 10), await hover(1, 0)];

  const definition = async (uri, line, character) => {
    const l = await connection.sendRequest("textDocument/definition", at(uri, line, character));
    return l ? where(l) : null;
  };
  summary.definition = [
    await definition(nav, 2, 12), // across files and into a namespace
    await definition(nav, 3, 12), // qualified by the workspace
    await definition(nav, 0, 18), // on the heading's own id
    await definition(nav, 1, 0),
  ];

  const complete = async (line, character) =>
    ((await connection.sendRequest("textDocument/completion", at(nav, line, character))) ?? []).map(
      (i) => `${i.label}/${i.kind}/${i.detail ?? "-"}`,
    );
  summary.completion = {
    prefix: await complete(5, 13),
    fuzzy: await complete(6, 16),
    kinds: await complete(7, 12),
    members: await complete(8, 20),
  };

  const staff = uriOf("shop/people/staff.zym.md");
  summary.references = (
    await connection.sendRequest("textDocument/references", {
      ...at(staff, 2, 3),
      context: { includeDeclaration: true },
    })
  ).map(where);
  summary.kindReferences = (
    await connection.sendRequest("textDocument/references", { ...at(staff, 2, 16), context: { includeDeclaration: false } })
  ).map(where);
}

// Applies a WorkspaceEdit to the files on disk, as an editor saving them would.
function applyToFiles(edit) {
  for (const [uri, edits] of Object.entries(edit.changes)) {
    const path = fileURLToPath(uri);
    const lines = readFileSync(path, "utf8").split("\n");
    for (const e of [...edits].reverse()) {
      const line = lines[e.range.start.line];
      lines[e.range.start.line] =
        line.slice(0, e.range.start.character) + e.newText + line.slice(e.range.end.character);
    }
    writeFileSync(path, lines.join("\n"));
  }
}

// Renames an object from a file the editor has open, with its uses in a file it has not.
async function renameSession() {
  const rooms = renameUriOf("desk/rooms.zym.md");
  connection.sendNotification("textDocument/didOpen", {
    textDocument: { uri: rooms, languageId: "markdown", version: 1, text: readFileSync(fileURLToPath(rooms), "utf8") },
  });
  await diagnosticsAfter(rooms, 0);
  const prepared = await connection.sendRequest("textDocument/prepareRename", at(rooms, 2, 13));
  summary.prepareRename = prepared;
  const edit = await connection.sendRequest("textDocument/rename", { ...at(rooms, 2, 13), newName: "leuchte" });
  summary.renameEdits = Object.fromEntries(
    Object.entries(edit.changes).map(([uri, edits]) => [
      relative(renameFolder, fileURLToPath(uri)),
      edits.map((e) => `${e.range.start.line}:${e.range.start.character}-${e.range.end.character} ${e.newText}`),
    ]),
  );
  applyToFiles(edit);
  summary.refusedRename = await connection.sendRequest("textDocument/rename", { ...at(rooms, 2, 13), newName: "a b" });
}

const timer = setTimeout(() => {
  console.log(JSON.stringify({ failure: "timed out", summary, stderr }));
  process.exit(1);
}, 60000);
run()
  .then(() => {
    clearTimeout(timer);
    console.log(JSON.stringify(summary));
    process.exit(0);
  })
  .catch((e) => {
    clearTimeout(timer);
    console.log(JSON.stringify({ failure: String(e?.stack ?? e), summary, stderr }));
    process.exit(0);
  });
