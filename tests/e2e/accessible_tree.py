#!/usr/bin/env python3
"""Prints what assistive technologies see of one program, as JSON.

Usage: accessible_tree.py PID

Asks the AT-SPI registry on the session bus (DBUS_SESSION_BUS_ADDRESS) for
the application of process PID and prints its tree: each object's role,
name, description and place on the screen (in the program's own, unscaled
pixels). Needs pyatspi (Debian: python3-pyatspi); prints
nothing and ends with status 3 when the program is not (yet) registered.
"""

import json
import sys

import pyatspi

# Enough for the window's parts, the lines of a few runs and a box.
MAX_DEPTH = 8
MAX_CHILDREN = 60

# AT-SPI keeps each role's number, not always its name (at-spi2-core 2.56
# calls a push button "button"): such a role is named here by its number, so
# that the tree reads the same with either.
RENAMED_ROLES = {pyatspi.ROLE_PUSH_BUTTON: "push button"}


def role_name(accessible):
    return RENAMED_ROLES.get(accessible.getRole(), accessible.getRoleName())


def describe(accessible, depth):
    node = {"role": role_name(accessible), "name": accessible.name or "",
            "description": accessible.description or "", "children": []}
    try:
        extents = accessible.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        node["extents"] = [extents.x, extents.y, extents.width, extents.height]
    except NotImplementedError:
        pass
    if depth < MAX_DEPTH:
        for i in range(min(accessible.childCount, MAX_CHILDREN)):
            child = accessible.getChildAtIndex(i)
            if child is not None:
                node["children"].append(describe(child, depth + 1))
    return node


def main():
    pid = int(sys.argv[1])
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        application = desktop.getChildAtIndex(i)
        if application is not None and application.get_process_id() == pid:
            print(json.dumps(describe(application, 0), ensure_ascii=False))
            return 0
    return 3


if __name__ == "__main__":
    sys.exit(main())
