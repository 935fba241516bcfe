#!/usr/bin/env python3
"""Fails when the include graph between folders of src/ has a cycle.

Each folder under src/ (core/app, gui/request, cli, ...) is a node; a quoted include of a header in
another folder is an edge. Prints every cycle found, one per line, and exits 1 when there is one.
"""
import pathlib
import re
import sys

root = pathlib.Path(__file__).resolve().parent.parent
src = root / "src"
include = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)

edges: dict[str, set[str]] = {}
for path in src.rglob("*"):
    if path.suffix not in {".h", ".cpp", ".in"}:
        continue
    here = path.parent.relative_to(src).as_posix()
    for target in include.findall(path.read_text(encoding="utf-8")):
        folder = pathlib.PurePosixPath(target).parent.as_posix()
        if folder not in (".", here) and (src / folder).is_dir():
            edges.setdefault(here, set()).add(folder)

cycles: list[list[str]] = []
state: dict[str, int] = {}  # 1 = on the current path, 2 = done
path: list[str] = []


def visit(node: str) -> None:
    state[node] = 1
    path.append(node)
    for nxt in sorted(edges.get(node, ())):
        if state.get(nxt) == 1:
            cycles.append(path[path.index(nxt):] + [nxt])
        elif nxt not in state:
            visit(nxt)
    path.pop()
    state[node] = 2


for node in sorted(edges):
    if node not in state:
        visit(node)

for cycle in cycles:
    print("folder cycle: " + " -> ".join(cycle))
if cycles:
    sys.exit(1)
print(f"folder graph: {len(edges)} folders, no cycle")
