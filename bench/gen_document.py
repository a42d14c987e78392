#!/usr/bin/env python3
"""Writes a generated ZYM.md document of about the given size for the parse benchmark:
many objects with scalar, list and multi-line fields, references between them, tables of
objects, YAML and JSON blocks, heading-syntax arrays and maps, and prose. The output is
the same for the same size.

usage: gen_document.py MEGABYTES OUTPUT
"""
import random
import sys

WORDS = ("alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu nu xi "
         "omicron pi rho sigma tau upsilon phi chi psi omega north south east west "
         "river stone field cloud ember harbor lantern meadow orchard quarry").split()


def words(rng: random.Random, n: int) -> str:
    return " ".join(rng.choice(WORDS) for _ in range(n))


def team(rng: random.Random, t: int, people: list) -> str:
    out = []
    tid = f"team{t}"
    out.append(f"# Team {t} [[{tid}: Team]]\n\n")
    out.append(f"The {words(rng, 6)} team, with *{words(rng, 2)}* and `{words(rng, 1)}`.\n\n")
    out.append(f"- name: Team {words(rng, 2)}\n")
    out.append(f"- founded: {1950 + t % 70}\n")
    out.append(f"- budget: {rng.randint(1000, 999999)}.{rng.randint(0, 99):02d}\n")
    out.append(f"- active: {'true' if t % 3 else 'false'}\n")
    if people:
        out.append(f"- lead: [[#{rng.choice(people)}]]\n")
        out.append(f"- partners: [[#{rng.choice(people)}]], [[#{rng.choice(people)}]]\n")
    out.append(f"- tags: [{words(rng, 1)}, \"{words(rng, 2)}\", {t}]\n")
    out.append("- motto: |\n")
    out.append(f"    {words(rng, 8)}.\n    {words(rng, 7)}.\n\n")

    for p in range(4):
        pid = f"p{t}_{p}"
        out.append(f"## {words(rng, 2).title()} [[{pid}: Person]]\n\n")
        out.append(f"- name: {words(rng, 2).title()}\n")
        out.append(f"- age: {rng.randint(18, 80)}\n")
        out.append(f"- email: {pid}@example.org\n")
        if people:
            out.append(f"- mentor: [[#{rng.choice(people)}]]\n")
        out.append(f"- skills: [{words(rng, 1)}, {words(rng, 1)}, {words(rng, 1)}]\n\n")
        out.append(f"{words(rng, 14).capitalize()}; see [[#{tid}]].\n\n")
        people.append(f"{tid}.{pid}")

    out.append(f"## Members [[members: [Member]]]\n\n| name | role | since | ref |\n|---|---|---|---|\n")
    for r in range(6):
        ref = f"[[#{rng.choice(people)}]]"
        out.append(f"| {words(rng, 2)} | {words(rng, 1)} | {2000 + r} | {ref} |\n")
    out.append("\n")

    out.append("## Settings [[settings: yaml]]\n\n```yaml\nserver:\n")
    out.append(f"  host: {words(rng, 1)}.example.org\n  ports:\n    - 80\n    - {8000 + t % 1000}\n")
    out.append(f"limits:\n  cpu: {rng.randint(1, 64)}\n  memory: \"{rng.randint(1, 512)}Gi\"\n")
    out.append(f"debug: {'true' if t % 2 else 'false'}\n```\n\n")

    out.append("## Payload [[payload: json]]\n\n```json\n")
    out.append(f'{{"id": {t}, "values": [{rng.randint(0, 9)}, {rng.randint(0, 9)}], '
               f'"note": "{words(rng, 3)}", "nested": {{"ok": true, "x": null}}}}\n```\n\n')

    out.append("## Address [[address: map]]\n\n")
    out.append(f"- street: {words(rng, 1).title()} Street {t % 200}\n- city: {words(rng, 1).title()}\n\n")

    out.append("## Steps [[steps: array]]\n\n")
    for _ in range(3):
        out.append(f"- {words(rng, 4)}\n")
    out.append("\n")

    out.append("## Projects [[projects: [Project]]]\n\n")
    for j in range(2):
        out.append(f"### {words(rng, 2).title()} [[proj{j}]]\n\n- size: {rng.randint(1, 99)}\n"
                   f"- owner: [[#{rng.choice(people)}]]\n\n")
    return "".join(out)


def main() -> int:
    megabytes = float(sys.argv[1])
    target = int(megabytes * 1024 * 1024)
    rng = random.Random(20261214)
    people: list = []
    size = 0
    t = 0
    with open(sys.argv[2], "w", encoding="utf-8", newline="\n") as f:
        head = "Generated document for the parse benchmark; it begins with prose.\n\n"
        f.write(head)
        size += len(head)
        while size < target:
            block = team(rng, t, people)
            f.write(block)
            size += len(block.encode("utf-8"))
            t += 1
            if len(people) > 4096:  # keep reference targets spread but the list bounded
                del people[:1024]
    return 0


if __name__ == "__main__":
    sys.exit(main())
