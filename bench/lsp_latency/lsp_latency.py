#!/usr/bin/env python3
"""Latency and memory of the language server (`zymc lsp`) on generated workspaces.

Usage: bench/lsp_latency/lsp_latency.py ZYMC [FILES...] [--edits N] [--searches N] [--keep DIR]

For each workspace size (default 1,000 and 10,000 files, written by gen_workspace.py beside
this script) one server is driven over Content-Length framed JSON-RPC on stdio, as an
editor drives it, and the medians and 95th percentiles of these are printed, side by side
with `rg -c '\\[\\['` over the same folder:
  start until workspace/symbol finds an object, didOpen -> publishDiagnostics,
  didChange (one keystroke, the whole text) -> publishDiagnostics, hover and definition on
  a reference, zymc.runSqlQuery after an edit, didSave that adds an id, completion (about
  100 ids match, every id matches), workspace/symbol,
  references to an object, rename;
and the server's resident memory after start and at the end of the session. The time of
`zymc workspace validate` over the folder is printed for the start-up figure.
"""
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.realpath(__file__))
sys.path.insert(0, HERE)
import gen_workspace  # noqa: E402


def percentile(values, p):
    ordered = sorted(values)
    k = max(0, min(len(ordered) - 1, round(p / 100 * len(ordered) + 0.5) - 1))
    return ordered[k]


def file_uri(path):
    return "file://" + os.path.abspath(path)


def rss_mb(pid):
    """The resident memory of a process, in megabytes."""
    with open(f"/proc/{pid}/status", encoding="utf-8") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    return 0.0


def read_messages(out):
    """The messages of a Content-Length framed stream, until it ends, each with the time its
    last byte arrived (before decoding)."""
    while True:
        length = None
        while True:
            line = out.readline()
            if not line:
                return
            line = line.strip()
            if not line:
                break
            name, _, value = line.partition(b":")
            if name.lower() == b"content-length":
                length = int(value)
        body = out.read(length)
        arrived = time.perf_counter()
        yield arrived, json.loads(body)


class Server:
    """A `zymc lsp` process and a reader thread that sorts what it sends."""

    def __init__(self, zymc, folder):
        self.proc = subprocess.Popen([zymc, "lsp"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL)
        self.lock = threading.Condition()
        self.answers = {}
        self.arrivals = {}
        self.diagnostics = {}  # uri -> count of publishDiagnostics received
        self.published = 0  # publishDiagnostics received
        self.updates = 0  # zymc/workspaceUpdated received
        self.next_id = 0
        threading.Thread(target=self.read_loop, daemon=True).start()
        self.request("initialize", {"processId": os.getpid(), "rootUri": file_uri(folder),
                                    "capabilities": {},
                                    "workspaceFolders": [{"uri": file_uri(folder), "name": "bench"}]})
        self.notify("initialized", {})

    def send(self, message):
        body = json.dumps(message).encode("utf-8")
        self.proc.stdin.write(b"Content-Length: %d\r\n\r\n" % len(body) + body)
        self.proc.stdin.flush()

    def read_loop(self):
        # The answer's time is when its last byte arrived: decoding megabytes of JSON in
        # Python takes longer than an editor's decoder and is not the server's time.
        for arrived, message in read_messages(self.proc.stdout):
            if "id" in message and "method" in message:
                # A request of the server's own: answered at once.
                self.send({"jsonrpc": "2.0", "id": message["id"], "result": None})
                continue
            with self.lock:
                if "id" in message:
                    self.answers[message["id"]] = message
                    self.arrivals[message["id"]] = arrived
                elif message.get("method") == "textDocument/publishDiagnostics":
                    uri = message["params"]["uri"]
                    self.diagnostics[uri] = self.diagnostics.get(uri, 0) + 1
                    self.published += 1
                elif message.get("method") == "zymc/workspaceUpdated":
                    self.updates += 1
                self.lock.notify_all()

    def request(self, method, params, sent=None):
        return self.answer(self.start(method, params), method, sent)

    def start(self, method, params):
        """Sends a request without waiting for its answer; returns its id."""
        self.next_id += 1
        rid = self.next_id
        self.send({"jsonrpc": "2.0", "id": rid, "method": method, "params": params})
        return rid

    def answer(self, rid, method, sent=None):
        """Waits for the answer to the request `rid`."""
        with self.lock:
            while rid not in self.answers:
                if not self.lock.wait(timeout=600):
                    raise RuntimeError(f"no answer to {method}")
            answer = self.answers.pop(rid)
            arrived = self.arrivals.pop(rid)
        if "error" in answer:
            raise RuntimeError(f"{method}: {answer['error']}")
        if sent is not None:
            sent.append(arrived)
        return answer.get("result")

    def timed(self, method, params):
        t0 = time.perf_counter()
        arrived = []
        result = self.request(method, params, arrived)
        return (arrived[0] - t0) * 1000, result

    def notify(self, method, params):
        self.send({"jsonrpc": "2.0", "method": method, "params": params})

    def diagnosed(self, uri, method, params):
        """Sends a notification and waits for the next diagnostics of `uri`."""
        with self.lock:
            seen = self.diagnostics.get(uri, 0)
        t0 = time.perf_counter()
        self.notify(method, params)
        with self.lock:
            while self.diagnostics.get(uri, 0) <= seen:
                if not self.lock.wait(timeout=600):
                    raise RuntimeError(f"no diagnostics after {method}")
        return (time.perf_counter() - t0) * 1000

    def updated(self, method, params):
        """Sends a notification and waits for the next zymc/workspaceUpdated; returns the
        time and the number of diagnostics published meanwhile."""
        with self.lock:
            seen = self.updates
            published = self.published
        t0 = time.perf_counter()
        self.notify(method, params)
        with self.lock:
            while self.updates <= seen:
                if not self.lock.wait(timeout=600):
                    raise RuntimeError(f"no zymc/workspaceUpdated after {method}")
            return (time.perf_counter() - t0) * 1000, self.published - published

    def rss_mb(self):
        return rss_mb(self.proc.pid)

    def close(self):
        try:
            self.request("shutdown", None)
            self.notify("exit", None)
            self.proc.stdin.close()
            self.proc.wait(timeout=60)
        except Exception:  # noqa: BLE001 - the figures are taken; a stuck server is killed
            self.proc.kill()


def rg_ms(ws):
    times = []
    for _ in range(5):
        t0 = time.perf_counter()
        subprocess.run(["rg", "-c", r"\[\[", ws], stdout=subprocess.DEVNULL, check=False)
        times.append((time.perf_counter() - t0) * 1000)
    return statistics.median(times)


def validate_ms(zymc, ws):
    times = []
    for _ in range(3):
        t0 = time.perf_counter()
        subprocess.run([zymc, "workspace", "validate", ws], stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, check=False)
        times.append((time.perf_counter() - t0) * 1000)
    return statistics.median(times)


def row(label, times, scale, scale_name="rg"):
    median = statistics.median(times)
    p95 = percentile(times, 95)
    ratio = f"{median / scale:6.2f}x {scale_name}" if scale else ""
    print(f"  {label:44s} median {median:9.1f} ms   p95 {p95:9.1f} ms   {ratio}", flush=True)


def line_of(text, needle):
    for n, line in enumerate(text.split("\n")):
        at = line.find(needle)
        if at >= 0:
            return n, at
    raise RuntimeError(f"{needle!r} not found")


def bench(zymc, ws, files, edits, searches):
    size = sum(os.path.getsize(os.path.join(d, f)) for d, _, fs in os.walk(ws) for f in fs)
    rg = rg_ms(ws) if shutil.which("rg") else None
    validate = validate_ms(zymc, ws)
    print(f"workspace: {files} files, {size / 1e6:.1f} MB; rg -c median of 5: "
          + (f"{rg:.1f} ms" if rg else "rg not found")
          + f"; zymc workspace validate median of 3: {validate:.1f} ms", flush=True)

    t0 = time.perf_counter()
    server = Server(zymc, ws)
    probe = gen_workspace.object_id(files - 1, 3)
    while not server.request("workspace/symbol", {"query": probe}):
        time.sleep(0.01)
    start = (time.perf_counter() - t0) * 1000
    row("start until workspace/symbol finds an object", [start], validate, "validate")
    rss_start = server.rss_mb()

    # didOpen of files spread over the workspace.
    opened = []
    open_times = []
    for n in range(20):
        i = (n * 491 + 7) % files
        path = gen_workspace.file_path(ws, i)
        with open(path, encoding="utf-8") as f:
            text = f.read()
        uri = file_uri(path)
        open_times.append(server.diagnosed(uri, "textDocument/didOpen", {
            "textDocument": {"uri": uri, "languageId": "zymc", "version": 1, "text": text}}))
        opened.append((i, uri, text))
    row("didOpen -> publishDiagnostics", open_times, rg)

    i, uri, text = opened[0]
    version = 1
    change_times = []
    typed = text
    for n in range(edits):
        version += 1
        typed = typed + "x" if n % 50 else text
        change_times.append(server.diagnosed(uri, "textDocument/didChange", {
            "textDocument": {"uri": uri, "version": version}, "contentChanges": [{"text": typed}]}))
    version += 1
    server.diagnosed(uri, "textDocument/didChange", {
        "textDocument": {"uri": uri, "version": version}, "contentChanges": [{"text": text}]})
    row("didChange (one keystroke) -> publishDiagnostics", change_times, rg)

    # The SQL command after an edit: the SQLite copy is brought up to date first (the
    # first command copies the whole index).
    # A keystroke sent while it runs (half a second in, when the copy has begun: it takes
    # seconds at 10,000 files): its diagnostics need not wait for the copy.
    sql = {"command": "zymc.runSqlQuery", "arguments": ["SELECT COUNT(*) FROM objects"]}
    t0 = time.perf_counter()
    first = server.start("workspace/executeCommand", sql)
    time.sleep(0.5)
    version += 1
    during_copy = server.diagnosed(uri, "textDocument/didChange", {
        "textDocument": {"uri": uri, "version": version}, "contentChanges": [{"text": text + "y"}]})
    arrived = []
    server.answer(first, "workspace/executeCommand", arrived)
    first_sql = (arrived[0] - t0) * 1000
    row("zymc.runSqlQuery, first (whole copy)", [first_sql], rg)
    row("didChange during that copy -> diagnostics", [during_copy], rg)
    for label, edit in (("a keystroke", lambda n: text + "x" * (n + 1)),
                        ("an id added", lambda n: text + f"\n## Added [[added_{n}: Task]]\n")):
        sql_times = []
        for n in range(10):
            version += 1
            server.diagnosed(uri, "textDocument/didChange", {
                "textDocument": {"uri": uri, "version": version}, "contentChanges": [{"text": edit(n)}]})
            sql_times.append(server.timed("workspace/executeCommand", sql)[0])
        row(f"zymc.runSqlQuery after {label}", sql_times, rg)
    version += 1
    server.diagnosed(uri, "textDocument/didChange", {
        "textDocument": {"uri": uri, "version": version}, "contentChanges": [{"text": text}]})

    # A save that adds an id: the other open documents it concerns are published again and
    # the SQLite copy follows.
    save_times = []
    for n in range(5):
        saved = text + f"\n## Saved [[saved_{n}: Task]]\n"
        save_times.append(server.updated("textDocument/didSave", {"textDocument": {"uri": uri}, "text": saved}))
    server.updated("textDocument/didSave", {"textDocument": {"uri": uri}, "text": text})
    row(f"didSave (an id added; {save_times[-1][1]} documents published)", [t for t, _ in save_times], rg)

    # The "related" reference of the sixth object names an object of another file.
    target = gen_workspace.object_id(i - gen_workspace.NAMESPACES if i >= gen_workspace.NAMESPACES
                                     else (i + files // 2) % files, 5)
    line, col = line_of(text, "[[#" + target + "]]")
    position = {"textDocument": {"uri": uri}, "position": {"line": line, "character": col + 4}}
    hovers = [server.timed("textDocument/hover", position) for _ in range(30)]
    assert hovers[0][1], "hover found nothing"
    row("hover on a reference", [t for t, _ in hovers], rg)
    defs = [server.timed("textDocument/definition", position) for _ in range(30)]
    assert defs[0][1], "definition found nothing"
    row("definition", [t for t, _ in defs], rg)

    # Completion: a new line with an open reference.
    version += 1
    prefix = gen_workspace.object_id(files // 2, 0)[:-3]  # "t00500": 20 ids, then more with fuzzy
    prefix = prefix[:-1]  # "t0050": ids of ten files, 200 ids
    edited = text + "\n[[#" + prefix
    server.diagnosed(uri, "textDocument/didChange", {
        "textDocument": {"uri": uri, "version": version}, "contentChanges": [{"text": edited}]})
    last = len(edited.split("\n")) - 1
    some = [server.timed("textDocument/completion", {"textDocument": {"uri": uri},
                                                       "position": {"line": last, "character": 3 + len(prefix)}})
            for _ in range(30)]
    count = len(some[0][1] or [])
    row(f"completion, {count} ids match", [t for t, _ in some], rg)
    every = [server.timed("textDocument/completion", {"textDocument": {"uri": uri},
                                                        "position": {"line": last, "character": 3}})
             for _ in range(10)]
    count = len(every[0][1] or [])
    row(f"completion, every id matches ({count} items)", [t for t, _ in every], rg)
    version += 1
    server.diagnosed(uri, "textDocument/didChange", {
        "textDocument": {"uri": uri, "version": version}, "contentChanges": [{"text": text}]})

    symbols = [server.timed("workspace/symbol", {"query": gen_workspace.object_id((n * 37) % files, 4)})[0]
               for n in range(30)]
    row("workspace/symbol", symbols, rg)

    refs = []
    renames = []
    for n in range(searches):
        refs.append(server.timed("textDocument/references", dict(position, context={"includeDeclaration": True})))
        renames.append(server.timed("textDocument/rename", dict(position, newName=f"renamed_{n}")))
    assert refs[0][1], "references found nothing"
    assert renames[0][1], "rename found nothing"
    row(f"references to an object ({len(refs[0][1])} places)", [t for t, _ in refs], rg)
    edits_made = sum(len(v) for v in renames[0][1]["changes"].values())
    row(f"rename ({edits_made} edits)", [t for t, _ in renames], rg)

    rss_end = server.rss_mb()
    print(f"  resident memory: {rss_start:.0f} MB after start, {rss_end:.0f} MB at the end "
          f"({rss_end * 1e6 / 1048576 * 1048576 / size:.1f}x the workspace's bytes)", flush=True)
    server.close()


def main():
    args = sys.argv[1:]
    options = {"--edits": 200, "--searches": 30, "--keep": None}
    for name in list(options):
        if name in args:
            k = args.index(name)
            options[name] = args[k + 1] if name == "--keep" else int(args[k + 1])
            del args[k:k + 2]
    if not args:
        sys.exit(__doc__)
    zymc = os.path.realpath(args[0])
    sizes = [int(a) for a in args[1:]] or [1000, 10000]
    tmp = options["--keep"] or tempfile.mkdtemp()
    try:
        for files in sizes:
            ws = os.path.join(tmp, f"notes{files}")
            if not os.path.exists(os.path.join(ws, "readme.zym.md")):
                gen_workspace.generate(ws, files)
            bench(zymc, ws, files, options["--edits"], options["--searches"])
    finally:
        if not options["--keep"]:
            shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    main()
