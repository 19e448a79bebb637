#!/usr/bin/env python3
"""Reads the main window's poster grid and episode list as a screen reader does, over AT-SPI.

Run on a display with a private session bus (the test runs it under xvfb-run and
dbus-run-session); the only argument is the screen reader application to start."""
import os
import subprocess
import sys
import time

import pyatspi


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def find(node, predicate, depth=0):
    if node is None or depth > 40:
        return None
    if predicate(node):
        return node
    for i in range(node.childCount):
        found = find(node.getChildAtIndex(i), predicate, depth + 1)
        if found is not None:
            return found
    return None


def application(name, pid):
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline:
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            try:
                if app is not None and (app.name == name or app.get_process_id() == pid):
                    return app
            except Exception:
                pass
        time.sleep(0.2)
    return None


def items(lst):
    return [lst.getChildAtIndex(i) for i in range(lst.childCount)]


def main():
    program = sys.argv[1]
    env = dict(os.environ, QT_QPA_PLATFORM="xcb", QT_ACCESSIBILITY="1",
               QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
    proc = subprocess.Popen([program], stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=env,
                            text=True)
    try:
        if proc.stdout.readline().strip() != "ready":
            fail("the application did not start")
        app = application(os.path.basename(program), proc.pid)
        if app is None:
            fail("the application is not on the accessibility bus")

        def named_list(name):
            return find(app, lambda n: n.getRole() == pyatspi.ROLE_LIST and n.name == name)

        grid = named_list("海报")
        episodes = named_list("剧集")
        if grid is None or episodes is None:
            fail("lists not found: grid %r, episodes %r" % (grid, episodes))

        for lst, expected in ((grid, ["长河落日", "山海之间", "Night Train"]),
                              (episodes, ["1", "2", "3", "4"])):
            children = items(lst)
            names = [c.name for c in children]
            roles = {c.getRole() for c in children}
            print("%s (%s): %s" % (lst.name, lst.getRoleName(), ", ".join(
                "%s [%s %d of %d]" % (c.name, c.getRoleName(), c.getIndexInParent() + 1,
                                     len(children)) for c in children)))
            if names != expected:
                fail("%s reads %r, not %r" % (lst.name, names, expected))
            if roles != {pyatspi.ROLE_LIST_ITEM}:
                fail("%s has items of roles %r" % (lst.name, roles))
            for index, child in enumerate(children):
                if child.getIndexInParent() != index:
                    fail("%s item %d says it is number %d" % (lst.name, index + 1,
                                                               child.getIndexInParent() + 1))

        # The reader's default action on an item is the click that opens it.
        for lst, number in ((episodes, 2), (grid, 3)):
            action = items(lst)[number - 1].queryAction()
            if action.nActions < 1:
                fail("%s item %d offers no action" % (lst.name, number))
            action.doAction(0)
            line = proc.stdout.readline().strip()
            if line != "pressed %s %d" % (lst.name, number):
                fail("pressing %s item %d gave %r" % (lst.name, number, line))
        print("OK")
    finally:
        proc.stdin.close()
        try:
            proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            proc.kill()


if __name__ == "__main__":
    main()
