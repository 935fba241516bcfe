#!/usr/bin/env python3
"""Runs scripts/include-layers.py on the repository's src/ and on copies of it with one include
planted that breaks a layer rule. Usage: include_layers_test.py"""
import pathlib
import shutil
import subprocess
import sys
import tempfile
import unittest

ROOT = pathlib.Path(__file__).resolve().parent.parent.parent
SCRIPT = ROOT / "scripts" / "include-layers.py"


def run(src: pathlib.Path) -> subprocess.CompletedProcess:
    return subprocess.run([sys.executable, str(SCRIPT), str(src)], capture_output=True, text=True, check=False)


def plant(src: pathlib.Path, file: str, line: int, text: str) -> None:
    """Makes text line `line` of file, creating the file (and its folder) when it is not there."""
    path = src / file
    path.parent.mkdir(parents=True, exist_ok=True)
    lines = path.read_text(encoding="utf-8").splitlines(keepends=True) if path.exists() else []
    lines.insert(line - 1, text + "\n")
    path.write_text("".join(lines), encoding="utf-8")


# (what is planted: file, line, include line), the one line the script must print.
BROKEN = [
    (("gui/app/Look.cpp", 3, '#include "cli/Command.h"'), "src/gui/app/Look.cpp:3: gui must not include cli (cli/Command.h)"),
    (("gui/app/Look.cpp", 3, "#include <cli/Command.h>"), "src/gui/app/Look.cpp:3: gui must not include cli (cli/Command.h)"),
    (("gui/app/Look.cpp", 1, '#include "../../cli/Command.h"'),
     "src/gui/app/Look.cpp:1: gui must not include cli (../../cli/Command.h)"),
    (("cli/HashCommand.cpp", 5, '#include "gui/app/AnsiQt.h"'),
     "src/cli/HashCommand.cpp:5: cli must not include gui (gui/app/AnsiQt.h)"),
    (("core/text/Trim.h", 2, '#include "gui/app/AnsiQt.h"'),
     "src/core/text/Trim.h:2: core must not include gui (gui/app/AnsiQt.h)"),
    (("core/request/MyQQ.cpp", 2, '#include "cli/Command.h"'),
     "src/core/request/MyQQ.cpp:2: core must not include cli (cli/Command.h)"),
    (("core/text/Trim.h", 2, '#include "core/request/MyQQ.h"'),
     "src/core/text/Trim.h:2: core/text must not include core/request, which is above it in CORE_STACK"
     " (core/request/MyQQ.h)"),
    # The generated header's template is read like a source.
    (("core/app/BuildSettings.h.in", 2, '#include "core/update/UpdateInfo.h"'),
     "src/core/app/BuildSettings.h.in:2: core/app must not include core/update, which is above it in CORE_STACK"
     " (core/update/UpdateInfo.h)"),
    (("core/net/Socket.cpp", 1, '#include "core/text/Trim.h"'),
     "src/core/net/Socket.cpp:1: core/net is not in CORE_STACK of scripts/include-layers.py (core/text/Trim.h)"),
    (("cli/HashCommand.cpp", 5, '#include "support/TempDir.h"'),
     "src/cli/HashCommand.cpp:5: nothing in src/ may include from tests/ (support/TempDir.h)"),
    (("gui/app/Look.cpp", 3, '#include "tests/support/TempDir.h"'),
     "src/gui/app/Look.cpp:3: nothing in src/ may include from tests/ (tests/support/TempDir.h)"),
    (("gui/pane/PaneRows.cpp", 1, '#include "gui/app/AnsiQt.h"'),
     "src/gui/pane/PaneRows.cpp:1: gui/pane is a leaf of the window and must not include gui/app (gui/app/AnsiQt.h)"),
    # gui/request includes gui/app today, so this closes a loop; the report names the planted hop.
    (("gui/app/Look.cpp", 3, '#include "gui/request/RunProgress.h"'),
     "folder cycle: gui/app -> gui/request -> gui/app (src/gui/app/Look.cpp:3 includes gui/request; src/gui/request/"),
]

# Includes the rules allow, planted together into one copy.
ALLOWED = [
    ("gui/pane/PaneRows.cpp", 1, '#include "core/text/Trim.h"'),
    ("gui/pane/PaneRows.cpp", 2, "#include <QString>"),
    ("gui/pane/PaneRows.cpp", 3, '#include "gui/pane/PaneRows.h"'),
    ("gui/app/Look.cpp", 3, '#include "gui/pane/PaneRows.h"'),
    ("core/update/UpdateInfo.cpp", 2, '#include "core/text/Trim.h"'),
    ("cli/HashCommand.cpp", 5, '#include "core/update/UpdateInfo.h"'),
]


class IncludeLayers(unittest.TestCase):
    def copy_of_src(self) -> pathlib.Path:
        work = tempfile.TemporaryDirectory()
        self.addCleanup(work.cleanup)
        src = pathlib.Path(work.name) / "src"
        shutil.copytree(ROOT / "src", src)
        # The folders of tests/ tell its helpers' includes apart; their files are not read.
        (src.parent / "tests" / "support").mkdir(parents=True)
        return src

    def test_the_repository_passes(self) -> None:
        result = run(ROOT / "src")
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertIn("all allowed", result.stdout)

    def test_allowed_includes_pass(self) -> None:
        src = self.copy_of_src()
        for planted in ALLOWED:
            plant(src, *planted)
        result = run(src)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def test_each_broken_rule_is_reported(self) -> None:
        for planted, message in BROKEN:
            with self.subTest(include=planted):
                src = self.copy_of_src()
                plant(src, *planted)
                result = run(src)
                self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
                lines = result.stdout.splitlines()
                self.assertEqual(len(lines), 1, result.stdout)
                self.assertTrue(lines[0].startswith(message), f"{lines[0]!r} does not start with {message!r}")


if __name__ == "__main__":
    unittest.main()
