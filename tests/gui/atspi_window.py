#!/usr/bin/python3
"""Reads and drives the real window through the accessibility bus, as a screen reader would.

Usage: atspi_window.py APP_NAME STEP...
Steps, run in order, each failing the script (exit 1) with what it saw:
  dump                      print every object: role, name, description, text (one line each)
  show NAME                 print the object named NAME with its text and description
  set NAME=TEXT             replace the editable text of the object named NAME
  press NAME                do the first action (a click) of the object named NAME
  tab NAME                  select the page tab named NAME
  wait NAME~TEXT            wait up to 20 s until NAME's text, name or description holds TEXT
  holds NAME~TEXT           wait up to 20 s until an object inside NAME (a table's cell) is named TEXT
  shot FILE                 keep a screenshot of the X screen in FILE (ImageMagick's import)
Names are matched exactly, the first found in tree order that can do the step; "NAME@N" takes the
N-th of them (from 1), "[ROLE]NAME" only objects of that role ("[label]状态").
"""
import subprocess
import sys
import time

import warnings

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

# The interface getters are the ones this version's bindings offer; newer ones deprecate them.
warnings.simplefilter("ignore", DeprecationWarning)


def application(name, timeout=20.0):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        desktop = Atspi.get_desktop(0)
        for i in range(desktop.get_child_count()):
            app = desktop.get_child_at_index(i)
            if app is not None and app.get_name() == name:
                return app
        time.sleep(0.2)
    sys.exit(f"no application named {name} on the accessibility bus")


def walk(node, depth=0):
    yield node, depth
    try:
        count = node.get_child_count()
    except gi.repository.GLib.Error:
        return
    for i in range(min(count, 5000)):
        child = node.get_child_at_index(i)
        if child is not None:
            yield from walk(child, depth + 1)


def text_of(node):
    try:
        text = node.get_text_iface()
        if text is not None:
            return text.get_text(0, min(text.get_character_count(), 400))
    except gi.repository.GLib.Error:
        pass
    return ""


def find(app, spec, able=lambda node: True):
    role = None
    if spec.startswith("["):
        role, _, spec = spec[1:].partition("]")
    name, _, nth = spec.partition("@")
    wanted = int(nth) if nth else 1
    seen = 0
    for node, _ in walk(app):
        if node.get_name() == name and (role is None or node.get_role_name() == role) and able(node):
            seen += 1
            if seen == wanted:
                return node
    return None


def line(node, depth=0):
    description = node.get_description() or ""
    return "{}{} | {} | {} | {}".format(
        "  " * depth, node.get_role_name(), node.get_name(), description, text_of(node).replace("\n", "\\n")[:200]
    )


def must_find(app, spec, able=lambda node: True, timeout=20.0):
    deadline = time.monotonic() + timeout
    while True:
        node = find(app, spec, able)
        if node is not None:
            return node
        if time.monotonic() > deadline:
            sys.exit(f"no object named {spec}")
        time.sleep(0.2)


def shows(node, wanted):
    return any(wanted in (s or "") for s in (text_of(node), node.get_name(), node.get_description()))


def holds(node, wanted):
    return any((inner.get_name() or "") == wanted for inner, _ in walk(node))


def wait_until(app, name, wanted, test, timeout=20.0):
    deadline = time.monotonic() + timeout
    while True:
        node = find(app, name)
        if node is not None and test(node, wanted):
            return node
        if time.monotonic() > deadline:
            sys.exit(f"{name} never showed {wanted}: " + (line(node) if node else "no such object"))
        time.sleep(0.2)


def main():
    app = application(sys.argv[1])
    for step in sys.argv[2:]:
        verb, _, arg = step.partition(" ")
        if verb == "dump":
            for node, depth in walk(app):
                print(line(node, depth))
        elif verb == "show":
            print(line(must_find(app, arg)))
        elif verb == "set":
            name, _, value = arg.partition("=")
            node = must_find(app, name, lambda n: n.get_editable_text_iface() is not None)
            editable = node.get_editable_text_iface()
            if editable is None:
                sys.exit(f"{name} has no editable text")
            editable.set_text_contents(value)
        elif verb == "press":
            node = must_find(app, arg, lambda n: n.get_action_iface() is not None)
            action = node.get_action_iface()
            if action is None or action.get_n_actions() == 0:
                sys.exit(f"{arg} has no action")
            action.do_action(0)
        elif verb == "tab":
            node = must_find(app, arg, lambda n: n.get_role() == Atspi.Role.PAGE_TAB)
            parent = node.get_parent()
            selection = parent.get_selection_iface() if parent is not None else None
            if selection is not None:
                selection.select_child(node.get_index_in_parent())
            else:
                action = node.get_action_iface()
                if action is None or action.get_n_actions() == 0:
                    sys.exit(f"{arg} can be neither selected nor pressed")
                action.do_action(0)
        elif verb in ("wait", "holds"):
            name, _, wanted = arg.partition("~")
            node = wait_until(app, name, wanted, shows if verb == "wait" else holds)
            print(line(node) + ("" if verb == "wait" else " holds " + wanted))
        elif verb == "shot":
            time.sleep(0.5)
            subprocess.run(["import", "-window", "root", arg], check=True)
        else:
            sys.exit(f"unknown step {step}")


main()
