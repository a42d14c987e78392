#!/usr/bin/env python3
"""Writes one generated input of the wide-shape benchmark: SHAPE with COUNT repetitions of
its element. The output is the same for the same arguments.

Shapes (ZYM.md unless said otherwise):
  fields       one object with COUNT fields
  children     one object with COUNT child objects
  objects      COUNT top-level objects
  table        a table of COUNT rows under an object-array heading
  list         one object holding a list of COUNT plain items (line feeds)
  list-cr      the same list, lines ending in a lone carriage return
  list-crlf    the same list, lines ending in carriage return and line feed
  text-fields  one object with COUNT text fields, each holding a reference
  rebuild-json JSON for `zymc rebuild`: one object with COUNT fields

usage: gen_wide.py SHAPE COUNT OUTPUT
"""
import json
import sys


def rebuild_json(n):
    obj = {"__id": "wide", "__label": "Wide", "__kind": "Thing"}
    for i in range(n):
        obj[f"field{i}"] = f"value {i}"
    obj["__types"] = {f"field{i}": "string" for i in range(n)}
    obj["__level"] = 1
    yield json.dumps([obj], indent=2)
    yield "\n"


def repeated(head, element):
    """A shape written as `head`, then `element(i, n)` for i from 0 to n - 1."""
    def shape(n):
        yield head
        for i in range(n):
            yield element(i, n)
    return shape


def item_list(eol):
    return repeated(f"# List [[l: Thing]]{eol}{eol}- name: list{eol}{eol}", lambda i, n: f"- item {i}{eol}")


SHAPES = {
    "fields": repeated("# Wide [[wide: Thing]]\n\n", lambda i, n: f"- field{i}: value {i}\n"),
    "children": repeated(
        "# Root [[root: Thing]]\n\n- name: root\n\n",
        lambda i, n: f"## Child {i} [[c{i}: Part]]\n\n- n: {i}\n- owner: [[#root]]\n\n"),
    "objects": repeated(
        "", lambda i, n: f"# Object {i} [[o{i}: Thing]]\n\n- n: {i}\n- next: [[#o{(i + 1) % n}]]\n\n"),
    "table": repeated(
        "# Table [[t: Thing]]\n\n## Rows [[rows: [Row]]]\n\n| name | n | ref |\n|---|---|---|\n",
        lambda i, n: f"| row {i} | {i} | [[#t]] |\n"),
    "list": item_list("\n"),
    "list-cr": item_list("\r"),
    "list-crlf": item_list("\r\n"),
    "text-fields": repeated(
        "# Notes [[notes: Thing]]\n\n",
        lambda i, n: f"## Field {i} [[f{i}: text]]\n\nsee [[#notes]] in {i}\n\n"),
    "rebuild-json": rebuild_json,
}


def main() -> int:
    if len(sys.argv) != 4 or sys.argv[1] not in SHAPES:
        print(__doc__, file=sys.stderr)
        return 2
    shape, count, output = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    with open(output, "w", encoding="utf-8", newline="") as out:
        for piece in SHAPES[shape](count):
            out.write(piece)
    return 0


if __name__ == "__main__":
    sys.exit(main())
