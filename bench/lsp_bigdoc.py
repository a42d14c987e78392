#!/usr/bin/env python3
"""A large document in the language server (`zymc lsp`): whether its edits hold up the
other documents, and whether closing it gives its memory back.

Usage: bench/lsp_bigdoc.py ZYMC [MEGABYTES] [--keep DIR] [--on-disk | --loose]

A workspace of a readme and a small file with a reference is written to a scratch folder,
and a generated document of about MEGABYTES (default 50, written by bench/gen_document.py)
beside it. The large document is opened as a new file of the workspace that is not saved
yet; with --on-disk it is saved in the workspace before the server starts (which then
loads it too); with --loose it is opened as a file outside the workspace. One server is
driven over Content-Length framed JSON-RPC on stdio, as an editor drives it:
the large document is opened, then edited three times (the whole text, as the server
syncs), and right after each edit a hover on the small document is sent. Printed: the
time of each such hover, the time until the large document's diagnostics of each version,
and the server's resident memory after start, after the large document is opened and
edited, and after didClose.
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.realpath(__file__))
sys.path.insert(0, os.path.join(HERE, "lsp_latency"))
from lsp_latency import read_messages, rss_mb  # noqa: E402


def file_uri(path):
    return "file://" + os.path.abspath(path)


class Server:
    """A `zymc lsp` process and a reader thread that keeps what it sends, by arrival."""

    def __init__(self, zymc, folder):
        self.proc = subprocess.Popen([zymc, "lsp"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL)
        self.lock = threading.Condition()
        self.write_lock = threading.Lock()
        self.answers = {}  # id -> (arrival time, message)
        self.diagnostics = {}  # (uri, version) -> arrival time
        self.next_id = 0
        threading.Thread(target=self.read_loop, daemon=True).start()
        self.wait(self.send_request("initialize", {
            "processId": os.getpid(), "rootUri": file_uri(folder), "capabilities": {},
            "workspaceFolders": [{"uri": file_uri(folder), "name": "bigdoc"}]}))
        self.notify("initialized", {})

    def send(self, message):
        body = json.dumps(message).encode("utf-8")
        with self.write_lock:
            self.proc.stdin.write(b"Content-Length: %d\r\n\r\n" % len(body) + body)
            self.proc.stdin.flush()

    def read_loop(self):
        for _, message in read_messages(self.proc.stdout):
            now = time.perf_counter()
            if "id" in message and "method" in message:
                self.send({"jsonrpc": "2.0", "id": message["id"], "result": None})
                continue
            with self.lock:
                if "id" in message:
                    self.answers[message["id"]] = (now, message)
                elif message.get("method") == "textDocument/publishDiagnostics":
                    params = message["params"]
                    self.diagnostics[(params["uri"], params.get("version"))] = now
                self.lock.notify_all()

    def send_request(self, method, params):
        self.next_id += 1
        self.send({"jsonrpc": "2.0", "id": self.next_id, "method": method, "params": params})
        return self.next_id

    def wait(self, rid):
        with self.lock:
            while rid not in self.answers:
                if not self.lock.wait(timeout=900):
                    raise RuntimeError(f"no answer to request {rid}")
            return self.answers[rid]

    def wait_diagnostics(self, uri, version):
        with self.lock:
            while (uri, version) not in self.diagnostics:
                if not self.lock.wait(timeout=900):
                    raise RuntimeError(f"no diagnostics of {uri} version {version}")
            return self.diagnostics[(uri, version)]

    def notify(self, method, params):
        self.send({"jsonrpc": "2.0", "method": method, "params": params})

    def rss_mb(self):
        return rss_mb(self.proc.pid)

    def close(self):
        try:
            self.wait(self.send_request("shutdown", None))
            self.notify("exit", None)
            self.proc.stdin.close()
            self.proc.wait(timeout=120)
        except Exception:  # noqa: BLE001 - the figures are taken; a stuck server is killed
            self.proc.kill()


def settled_rss(server, seconds=1.0):
    """The resident memory once it has stopped falling for a moment (freeing runs on)."""
    last = server.rss_mb()
    while True:
        time.sleep(seconds)
        now = server.rss_mb()
        if now >= last - 1:
            return now
        last = now


def main():
    args = sys.argv[1:]
    keep = None
    on_disk = "--on-disk" in args
    loose = "--loose" in args
    args = [a for a in args if a not in ("--on-disk", "--loose")]
    if "--keep" in args:
        at = args.index("--keep")
        keep = args[at + 1]
        del args[at:at + 2]
    if not args:
        sys.exit(__doc__)
    zymc = os.path.abspath(args[0])
    megabytes = int(args[1]) if len(args) > 1 else 50

    scratch = keep or tempfile.mkdtemp(prefix="zymc-bigdoc-")
    folder = os.path.join(scratch, "ws")
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    try:
        with open(os.path.join(folder, "readme.zym.md"), "w", encoding="utf-8") as f:
            f.write("# Big [[big: __Workspace]]\n")
        small = os.path.join(folder, "small.zym.md")
        small_text = "## Alice [[alice: Person]]\n\n- friend: [[#bob]]\n\n## Bob [[bob: Person]]\n"
        with open(small, "w", encoding="utf-8") as f:
            f.write(small_text)
        generated = os.path.join(scratch, f"generated-{megabytes}.zym.md")
        if not os.path.exists(generated):
            subprocess.run([sys.executable, os.path.join(HERE, "gen_document.py"), str(megabytes), generated],
                           check=True)
        with open(generated, encoding="utf-8") as f:
            big_text = f.read()
        big = os.path.join(scratch if loose else folder, "big.zym.md")
        if on_disk:
            shutil.copyfile(generated, big)
        print(f"large document: {len(big_text.encode('utf-8')) / 1e6:.1f} MB", flush=True)

        server = Server(zymc, folder)
        small_uri, big_uri = file_uri(small), file_uri(big)
        server.notify("textDocument/didOpen", {"textDocument": {
            "uri": small_uri, "languageId": "markdown", "version": 1, "text": small_text}})
        server.wait_diagnostics(small_uri, 1)
        rss_before = settled_rss(server)
        print(f"resident memory before the large document is opened: {rss_before:8.0f} MB", flush=True)

        hover = {"textDocument": {"uri": small_uri}, "position": {"line": 2, "character": 14}}
        t0 = time.perf_counter()
        server.notify("textDocument/didOpen", {"textDocument": {
            "uri": big_uri, "languageId": "markdown", "version": 1, "text": big_text}})
        rid = server.send_request("textDocument/hover", hover)
        at, _ = server.wait(rid)
        print(f"  didOpen:       hover on the small document {1000 * (at - t0):9.1f} ms; "
              f"diagnostics of the large one {1000 * (server.wait_diagnostics(big_uri, 1) - t0):9.1f} ms", flush=True)
        for version in (2, 3, 4):
            big_text += f"\n## Added {version} [[added{version}: Note]]\n\n- see: [[#alice]]\n"
            t0 = time.perf_counter()
            server.notify("textDocument/didChange", {"textDocument": {"uri": big_uri, "version": version},
                                                     "contentChanges": [{"text": big_text}]})
            sent = time.perf_counter()  # the server has read all but the last 64 KB of it
            rid = server.send_request("textDocument/hover", hover)
            at, answer = server.wait(rid)
            assert "result" in answer, answer
            diagnosed = server.wait_diagnostics(big_uri, version)
            print(f"  didChange v{version}: hover on the small document {1000 * (at - t0):9.1f} ms "
                  f"({1000 * (at - sent):7.1f} ms after the edit was written); "
                  f"diagnostics of the large one {1000 * (diagnosed - t0):9.1f} ms", flush=True)
        rss_open = settled_rss(server)
        print(f"resident memory with the large document open:       {rss_open:8.0f} MB", flush=True)
        server.notify("textDocument/didClose", {"textDocument": {"uri": big_uri}})
        server.wait(server.send_request("textDocument/hover", hover))
        rss_closed = settled_rss(server, 2.0)
        print(f"resident memory after didClose:                      {rss_closed:8.0f} MB "
              f"({rss_closed - rss_before:+.0f} MB)", flush=True)
        server.close()
    finally:
        if not keep:
            shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
