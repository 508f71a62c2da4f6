#!/usr/bin/python3
"""Reads a running program's accessibility tree over AT-SPI, as a screen reader does, and prints what
it found as one JSON document: Debian's /usr/bin/python3 with python3-pyatspi, on the session bus of the
environment. Usage:
  atspi_reader.py tree APP             the application named APP, every node with its role, name,
                                       states, text, actions, relations and place
  atspi_reader.py press APP ROLE NAME  the first node of that role and name does its first action
  atspi_reader.py listen APP SECONDS   the events of APP for that long: text changes, name changes,
                                       focus; prints "listening" on a line of its own once it listens"""

import json
import sys

import pyatspi
from gi.repository import GLib


def find_application(name):
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.name == name:
            return app
    raise SystemExit(f"no application named {name!r} on the accessibility bus")


def described(node, depth=0):
    """A node and its children as plain data (children cut off beyond a depth no window needs)."""
    found = {"role": node.getRoleName(), "name": node.name,
             "states": sorted(pyatspi.stateToString(s) for s in node.getState().getStates())}
    try:
        text = node.queryText()
        found["text"] = text.getText(0, -1)
    except NotImplementedError:
        pass
    try:
        action = node.queryAction()
        found["actions"] = [action.getName(i) for i in range(action.nActions)]
    except NotImplementedError:
        pass
    try:
        found["extents"] = list(node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS))
    except NotImplementedError:
        pass
    relations = {}
    for relation in node.getRelationSet():
        kind = pyatspi.relationToString(relation.getRelationType())
        relations[kind] = [relation.getTarget(i).name for i in range(relation.getNTargets())]
    if relations:
        found["relations"] = relations
    if depth < 12:
        found["children"] = [described(node.getChildAtIndex(i), depth + 1) for i in range(node.childCount)]
    return found


def walk(node):
    yield node
    for i in range(node.childCount):
        yield from walk(node.getChildAtIndex(i))


def press(app, role, name):
    for node in walk(app):
        if node.getRoleName() == role and node.name == name:
            node.queryAction().doAction(0)
            return {"pressed": f"{role} {name}"}
    raise SystemExit(f"no {role} named {name!r}")


def listen(app_name, seconds):
    seen = []

    def heard(event):
        try:
            if event.host_application is None or event.host_application.name != app_name:
                return
            source = event.source
            seen.append({"type": event.type, "role": source.getRoleName(), "name": source.name,
                         "detail1": event.detail1,
                         "data": event.any_data if isinstance(event.any_data, (str, int)) else None})
        except Exception as error:  # a node gone by now: said, not fatal
            seen.append({"type": event.type, "error": repr(error)})

    kinds = ("object:text-changed", "object:property-change:accessible-name", "object:state-changed:focused",
             "object:state-changed:selected", "object:selection-changed", "focus:")
    pyatspi.Registry.registerEventListener(heard, *kinds)
    GLib.timeout_add(int(seconds * 1000), pyatspi.Registry.stop)
    print("listening", flush=True)
    pyatspi.Registry.start()
    return {"events": seen}


def read_tree(argv):
    if len(argv) < 2 or argv[0] not in ("tree", "press", "listen"):
        raise SystemExit(__doc__)
    command, app_name = argv[0], argv[1]
    if command == "listen":
        result = listen(app_name, float(argv[2]))
    elif command == "press":
        result = press(find_application(app_name), argv[2], argv[3])
    else:
        result = described(find_application(app_name))
    print(json.dumps(result), flush=True)


if __name__ == "__main__":
    read_tree(sys.argv[1:])
