#!/usr/bin/env python3
"""What a screen reader sees of the running program, through AT-SPI.

  a11y_check.py controls            every interactive control's role and name
  a11y_check.py press ROLE NAME     the control's first action (a click, a toggle)
  a11y_check.py set ROLE NAME VALUE sets the control's value as assistive technology does
  a11y_check.py value ROLE NAME     prints the value and its description
  a11y_check.py name ROLE           prints the name of the first object with the role
  a11y_check.py checked ROLE NAME   exits 0 when the control is checked

Exits 1 with a message when the program or a control is not there or not as
expected.
"""
import sys
import time

import pyatspi

# (role, name) of each control a user can reach; a name that ends in "*" is a prefix.
CONTROLS = [
    ("push button", "Start Monitoring"),
    ("combo box", "Device"),
    ("combo box", "Line"),
    ("slider", "Volume"),
    ("slider", "Sound Level To Trigger Start Recording"),
    ("spin button", "Pre-roll"),
    ("text", "Save Results To This Folder"),
    ("push button", "Browse for folder"),
    ("combo box", "Format"),
    ("check box", "Load this software on *"),
    ("check box", "Start in system tray"),
    ("progress bar", "Input level"),
]


def fail(message):
    print(f"FAILED: {message}")
    sys.exit(1)


def application(timeout=20.0):
    end = time.time() + timeout
    while time.time() < end:
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            if app is not None and app.name.lower() == "sonivell":
                return app
        time.sleep(0.2)
    fail("the program is not on the accessibility bus")


def walk(node, depth=0):
    if node is None or depth > 30:
        return
    yield node
    for i in range(node.childCount):
        yield from walk(node.getChildAtIndex(i), depth + 1)


def label_names(node):
    """The names of the labels a control is labelled by (its buddy), without the colon."""
    names = []
    for relation in node.getRelationSet():
        if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
            for i in range(relation.getNTargets()):
                names.append(relation.getTarget(i).name.strip().rstrip(":").strip())
    return names


def heard(node):
    """What a screen reader says a control is: its name, or, for a list whose
    name is its chosen item (Qt on Linux), the label it is labelled by."""
    if node.getRoleName() == "combo box":
        return label_names(node) or [node.name]
    return [node.name]


def matches(node, role, name):
    if node.getRoleName() != role:
        return False
    if name.endswith("*"):
        return any(h.startswith(name[:-1]) for h in heard(node))
    return name in heard(node)


def find(role, name, timeout=10.0):
    end = time.time() + timeout
    while True:
        found = [n for n in walk(application()) if matches(n, role, name)]
        if found:
            return found[0]
        if time.time() > end:
            seen = sorted({(n.getRoleName(), n.name) for n in walk(application())})
            fail(f"no {role} named {name!r}; the window has {seen}")
        time.sleep(0.2)


def controls():
    nodes = list(walk(application()))
    seen = [(n.getRoleName(), heard(n)[0]) for n in nodes]
    missing = [c for c in CONTROLS if not any(matches(n, *c) for n in nodes)]
    if missing:
        fail(f"missing {missing}; the window has {sorted(set(seen))}")
    # No two controls of a kind share a name: a listener could not tell them apart.
    named = [(r, n) for r, n in seen if r in {r for r, _ in CONTROLS}]
    doubles = sorted({x for x in named if named.count(x) > 1})
    if doubles:
        fail(f"controls with the same role and name: {doubles}")
    statuses = [n for n in nodes if n.getRoleName() == "status bar"]
    if not statuses:
        fail("the status line is no status bar")
    print(f"{len(CONTROLS)} controls named; the status line says {statuses[0].name!r}")


def press(role, name):
    action = find(role, name).queryAction()
    if action.nActions < 1:
        fail(f"the {role} {name!r} has no action")
    action.doAction(0)


def main(argv):
    command = argv[1] if len(argv) > 1 else ""
    if command == "controls":
        controls()
    elif command == "press":
        press(argv[2], argv[3])
    elif command == "set":
        find(argv[2], argv[3]).queryValue().currentValue = float(argv[4])
    elif command == "value":
        node = find(argv[2], argv[3])
        print(f"{node.queryValue().currentValue:.1f} {node.description}")
    elif command == "name":
        nodes = [n for n in walk(application()) if n.getRoleName() == argv[2]]
        if not nodes:
            fail(f"no {argv[2]}")
        print(nodes[0].name)
    elif command == "checked":
        state = find(argv[2], argv[3]).getState()
        sys.exit(0 if state.contains(pyatspi.STATE_CHECKED) else 1)
    else:
        fail(f"unknown command {command!r}")


if __name__ == "__main__":
    main(sys.argv)
