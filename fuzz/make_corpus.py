#!/usr/bin/env python3
"""Writes the seed corpus of the fuzz targets into a folder: every Markdown fixture of the
tests and every example of the CommonMark conformance data, one file each.

usage: make_corpus.py SOURCE_DIR COMMONMARK_JSON OUT_DIR
"""
import hashlib
import json
import pathlib
import sys


def main() -> int:
    source, examples, out = (pathlib.Path(a) for a in sys.argv[1:4])
    out.mkdir(parents=True, exist_ok=True)
    seeds = [p.read_bytes() for p in sorted((source / "tests" / "fixtures").rglob("*.md"))]
    if examples.is_file():
        seeds += [e["markdown"].encode("utf-8") for e in json.loads(examples.read_text("utf-8"))]
    for seed in seeds:
        # Named by content so that re-running adds nothing twice.
        (out / hashlib.sha1(seed).hexdigest()).write_bytes(seed)
    print(f"{len(seeds)} seeds in {out}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
