#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""What a screen reader finds of read and unread headlines.

Runs as a11y_test.py does (tests/support/isolated --display --bus), over the
same loopback feeds: a first fetch lists every headline as unread (the row's
description; its name stays its title), Ctrl+M on a row marks it read and
Return opens it, and a later fetch of the changed feed keeps the marks and
names how many headlines are new on the status bar.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import a11y_test as a11y  # noqa: E402  (the program's start and the AT-SPI helpers)

from a11y_test import HEADLINES, child, children, e2e, list_items  # noqa: E402
from e2e_test import StepFailed, log, poll  # noqa: E402


def descriptions(node):
    return [c.description for c in children(node)]


class Run(a11y.Run):
    def heads(self):
        return child(self.main, "list", "Vorched Headlines")

    def expect_rows(self, what, names, described):
        wanted = list(zip(names, described))
        poll(what, lambda: list(zip(list_items(self.heads()), descriptions(self.heads()))) == wanted)
        log(f"the rows are {wanted}")

    def step_first_fetch(self):
        self.main = self.window("frame", a11y.MAIN_NAME, "the main window")
        self.fetch("/ruvo.xml")
        self.expect_rows("every headline unread", HEADLINES, ["unread"] * 3)

    def step_mark_and_open(self):
        row = children(self.heads())[1]
        x, y, w, h = row.queryComponent().getExtents(a11y.pyatspi.DESKTOP_COORDS)
        e2e.click(x + 8, y + h // 2)
        e2e.key("ctrl+m")
        self.expect_rows("the second headline read by Ctrl+M", HEADLINES, ["unread", "", "unread"])
        e2e.key("ctrl+m")
        self.expect_rows("the second headline unread again", HEADLINES, ["unread"] * 3)
        e2e.key("Return")
        self.expect_rows("the opened headline read", HEADLINES, ["unread", "", "unread"])

    def step_new_headline(self):
        base = self.server.base
        items = [(title, f"{base}/story/{i}", f"Story {i}.", "Mon, 06 Jan 2025 08:00:00 GMT")
                 for i, title in enumerate(["Fresh loopback headline"] + HEADLINES)]
        self.server.documents["/ruvo.xml"] = e2e.rss("Loopback", items)
        self.fetch("/ruvo.xml")
        self.expect_rows("the new headline unread, the opened one read",
                         ["Fresh loopback headline"] + HEADLINES, ["unread", "unread", "", "unread"])
        bar = next(c for c in children(self.main) if a11y.role(c) == "status bar")
        poll("the status bar to name the new headline", lambda: bar.name == "1 new of 4")
        log("the status bar says '1 new of 4'")

    def execute(self):
        steps = [
            ("1 a first fetch lists every headline unread", self.step_first_fetch),
            ("2 Ctrl+M marks, Return opens and marks read", self.step_mark_and_open),
            ("3 a fetch of the changed feed: one new, the read one kept", self.step_new_headline),
            ("4 Close ends the program", self.step_close),
        ]
        self.start()
        return e2e.run_steps(steps)


if __name__ == "__main__":
    sys.exit(e2e.run_bus_test(Run, __doc__,
                              "reading_test.py: run it under tests/support/isolated --display --bus"))
