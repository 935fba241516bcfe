#!/usr/bin/env python3
"""Fails when an include between the folders of src/ breaks the layering of the program.

Each folder under src/ (core/app, gui/request, cli, ...) is a node; an include line naming a header
of another folder is an edge. Include lines name their layer from src/ ("core/app/IniFile.h"), so
the folder is read off the included path itself: a header generated at build time into the build
tree's src/ (core/app/BuildSettings.h from BuildSettings.h.in) counts as its folder's like any
other, and .in templates are read like the sources they become. The rules:

  - core includes core only, and within core only folders below its own in CORE_STACK;
  - gui includes gui and core, cli includes cli and core; gui and cli never include each other;
  - nothing in src/ includes from tests/ (by that name or by a folder of tests/: "support/...");
  - a folder of GUI_LEAVES includes no other gui folder (core and Qt only);
  - WINDOW, the window's composer, may include every gui folder, and only WINDOW_INCLUDERS include
    it: the pages below it never know the window that joins them;
  - the gui folders include each other without a cycle.

Prints every violation as "file:line: rule (included path)" and exits 1 when there is one.
Takes the src/ folder to check as its one optional argument (the repository's src/ by default);
paths are printed relative to that folder's parent.
"""
import pathlib
import posixpath
import re
import sys

# The core folders from the bottom up: a core folder includes only folders before it here. Read
# off the includes when the rule was written; a new core folder takes its place in this list.
CORE_STACK = [
    "core/text",
    "core/resources",
    "core/app",
    "core/crypto",
    "core/records",
    "core/request",
    "core/history",
    "core/update",
]

# gui folders that the rest of the window builds on and that build on nothing of the window. A
# folder listed here need not exist yet.
GUI_LEAVES = ["gui/pane"]

# The folder of the main window's composer, which builds the pages and joins them, and the folders
# allowed to include it: "gui" itself holds main.cpp, the program's entry.
WINDOW = "gui/window"
WINDOW_INCLUDERS = {"gui"}

LAYER_INCLUDES = {"core": {"core"}, "gui": {"gui", "core"}, "cli": {"cli", "core"}}

SOURCE_SUFFIXES = {".h", ".cpp", ".in"}
INCLUDE = re.compile(r'^\s*#\s*include\s*(?:"([^"]+)"|<([^>]+)>)')


def layer_of(folder: str) -> str:
    return folder.split("/", 1)[0]


def included_folder(here: str, target: str, angled: bool, test_folders: set[str]) -> str | None:
    """The src/ folder an include line names, "tests" for one of the tests' headers, or None for a
    header from outside the project."""
    if target.startswith(("./", "../")):
        target = posixpath.normpath(posixpath.join(here, target))
    elif "/" not in target:
        # A bare name is found beside the including file first; a system header otherwise.
        return None if angled else here
    folder = posixpath.dirname(target)
    first = layer_of(folder)
    if first in LAYER_INCLUDES:
        return folder
    # The tests include their helpers from tests/ ("support/TempDir.h").
    if first == "tests" or first in test_folders:
        return "tests"
    return None


def layer_violation(here: str, there: str) -> str | None:
    mine, theirs = layer_of(here), layer_of(there)
    if theirs == "tests":
        return "nothing in src/ may include from tests/"
    if theirs not in LAYER_INCLUDES[mine]:
        return f"{mine} must not include {theirs}"
    if mine == "core":
        for folder in (here, there):
            if folder not in CORE_STACK:
                return f"{folder} is not in CORE_STACK of scripts/include-layers.py"
        if CORE_STACK.index(there) > CORE_STACK.index(here):
            return f"{here} must not include {there}, which is above it in CORE_STACK"
    if mine == "gui" and here in GUI_LEAVES and theirs == "gui":
        return f"{here} is a leaf of the window and must not include {there}"
    if there == WINDOW and here not in WINDOW_INCLUDERS:
        return f"{here} must not include {there}: only the program's entry includes the window's composer"
    return None


def gui_cycles(edges: dict[str, dict[str, str]]) -> list[list[str]]:
    cycles: list[list[str]] = []
    state: dict[str, int] = {}  # 1 = on the current path, 2 = done
    path: list[str] = []

    def visit(node: str) -> None:
        state[node] = 1
        path.append(node)
        for nxt in sorted(edges.get(node, {})):
            if state.get(nxt) == 1:
                cycles.append(path[path.index(nxt):] + [nxt])
            elif nxt not in state:
                visit(nxt)
        path.pop()
        state[node] = 2

    for node in sorted(edges):
        if node not in state:
            visit(node)
    return cycles


def main() -> int:
    if len(sys.argv) > 2:
        print("usage: include-layers.py [SRC-FOLDER]", file=sys.stderr)
        return 2
    default = pathlib.Path(__file__).resolve().parent.parent / "src"
    src = pathlib.Path(sys.argv[1]).resolve() if len(sys.argv) == 2 else default
    shown_root = src.parent
    tests = src.parent / "tests"
    test_folders = {p.name for p in tests.iterdir() if p.is_dir()} if tests.is_dir() else set()

    problems: list[str] = []
    # gui folder -> gui folder it includes -> where it first does, for the cycle report.
    gui_edges: dict[str, dict[str, str]] = {}
    folders: set[str] = set()
    includes = 0
    for path in sorted(src.rglob("*")):
        if path.suffix not in SOURCE_SUFFIXES or not path.is_file():
            continue
        here = path.parent.relative_to(src).as_posix()
        if layer_of(here) not in LAYER_INCLUDES:
            continue
        folders.add(here)
        shown = path.relative_to(shown_root).as_posix()
        text = path.read_text(encoding="utf-8", errors="surrogateescape")
        for number, line in enumerate(text.split("\n"), start=1):
            match = INCLUDE.match(line)
            if not match:
                continue
            target = match.group(1) or match.group(2)
            there = included_folder(here, target, match.group(1) is None, test_folders)
            if there is None or there == here:
                continue
            includes += 1
            broken = layer_violation(here, there)
            if broken:
                problems.append(f"{shown}:{number}: {broken} ({target})")
            elif layer_of(here) == layer_of(there) == "gui":
                gui_edges.setdefault(here, {}).setdefault(there, f"{shown}:{number}")

    for cycle in gui_cycles(gui_edges):
        hops = "; ".join(f"{gui_edges[a][b]} includes {b}" for a, b in zip(cycle, cycle[1:]))
        problems.append(f"folder cycle: {' -> '.join(cycle)} ({hops})")

    for problem in problems:
        print(problem)
    if problems:
        return 1
    print(f"include layers: {len(folders)} folders, {includes} includes across folders, all allowed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
