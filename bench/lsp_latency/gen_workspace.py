#!/usr/bin/env python3
"""Writes a generated workspace for the language-server benchmark.

Usage: gen_workspace.py DIR FILES

One workspace readme, 20 namespace folders, FILES files spread over them. Every file holds
20 objects, each with a few fields, three references (to an object of its own file, one of
the previous file of its folder and one of a file far away) and a line of prose with a
fourth. Object ids are "t<file>_<k>", unique over the workspace.
"""
import os
import sys

NAMESPACES = 20
OBJECTS = 20


def object_id(file_no, k):
    return f"t{file_no:05d}_{k:02d}"


def file_text(i, files):
    prev = i - NAMESPACES if i >= NAMESPACES else (i + files // 2) % files
    far = (i * 7919 + 13) % files
    out = [f"# Notes {i}\n\nGenerated notes for the language-server benchmark.\n"]
    for k in range(OBJECTS):
        oid = object_id(i, k)
        out.append(f"\n## Task {i}.{k} [[{oid}: Task]]\n\n")
        out.append(f"- title: Generated task {k} of file {i}\n")
        out.append(f"- status: {'open' if k % 3 == 0 else 'done'}\n")
        out.append(f"- estimate: {k * 7 % 13}\n")
        out.append(f"- depends_on: [[#{object_id(i, (k + 1) % OBJECTS)}]]\n")
        out.append(f"- related: [[#{object_id(prev, k)}]]\n")
        out.append(f"- see: [[#{object_id(far, (k * 3) % OBJECTS)}]]\n")
        out.append(f"\nA line of prose about this task that links back to [[#{object_id(i, 0)}]] for context.\n")
    return "".join(out)


def generate(root, files):
    os.makedirs(root, exist_ok=True)
    with open(os.path.join(root, "readme.zym.md"), "w", encoding="utf-8") as f:
        f.write("# Benchmark notes [[notes: __Workspace]]\n\n- name: Generated notes\n")
    for n in range(NAMESPACES):
        ns = f"ns{n:02d}"
        os.makedirs(os.path.join(root, ns), exist_ok=True)
        with open(os.path.join(root, ns, "readme.zym.md"), "w", encoding="utf-8") as f:
            f.write(f"# Namespace {ns} [[{ns}: __Namespace]]\n\n- owner: team {n}\n")
    for i in range(files):
        with open(file_path(root, i), "w", encoding="utf-8") as f:
            f.write(file_text(i, files))


def file_path(root, i):
    return os.path.join(root, f"ns{i % NAMESPACES:02d}", f"notes{i:05d}.zym.md")


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    generate(sys.argv[1], int(sys.argv[2]))
