#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Drives the built program through AT-SPI, as a screen reader user does.

Meant to run on a display and a session bus of its own, through
tests/support/isolated --display --bus (see CMakeLists.txt): the session bus starts the accessibility bus and its registry on demand. The
program runs with Qt's AT-SPI bridge switched on, against feeds served from
127.0.0.1. The test walks the accessible tree of both windows, checks what
each control is announced as, and works the windows by their press actions
and editable text alone; one click through xdotool compares a press with a
click.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time

import pyatspi

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import e2e_test as e2e  # noqa: E402  (the loopback feed server and the waiting helpers)

from e2e_test import StepFailed, log, poll  # noqa: E402

MAIN_NAME = "Rezi Duveruv"
FEEDS_NAME = "Subscribed Feeds"  # the caption on its strip, not the hidden "Form2"
ANY = object()  # a name the check does not fix

# The actions of a list: Qt 6.11 gives an item view the focus action too.
LIST_ACTIONS = ([], ["SetFocus"])
# What a screen reader finds in each window: (role, name, actions), once each;
# a tuple of action lists names the lists a control may have.
MAIN_CONTROLS = [
    ("label", MAIN_NAME, []),
    ("push button", "Close", ["Press", "SetFocus"]),
    ("label", "Ruvo To Read", []),
    ("text", "Ruvo To Read", ["SetFocus"]),
    ("push button", "Vorch", ["Press", "SetFocus"]),
    ("label", "Vorched Headlines", []),
    ("list", "Vorched Headlines", LIST_ACTIONS),
    ("push button", "Show Feeds", ["Press", "SetFocus"]),
    ("link", "Visit Developer's Website", ["Press", "SetFocus"]),
    ("label", ANY, []),  # the credit line
    ("status bar", ANY, []),  # the status line: empty, or what the last load announced
    ("filler", "", ["SetFocus"]),  # the browser pane
]
FEEDS_CONTROLS = [
    ("list", "Subscribed feeds", LIST_ACTIONS),
    ("link", "Visit Developer's Website", ["Press", "SetFocus"]),
    ("label", "Double click to load a Subscribed Ruvo Source to main Window", []),
    ("push button", "Add a New Ruvo", ["Press", "SetFocus"]),
    ("push button", "Close", ["Press", "SetFocus"]),
    ("label", "Subscribed Feeds", []),
]

# What a listed subscription list's description adds to its name: its keys.
FEEDS_KEYS = "Return fetches a feed, Delete removes it, Shift+F10 opens its menu"

HEADLINES = ["First loopback headline", "Second loopback headline", "Third loopback headline"]


# --- AT-SPI -----------------------------------------------------------------

def actions(node):
    try:
        action = node.queryAction()
    except NotImplementedError:
        return []
    return [action.getName(i) for i in range(action.nActions)]


def press(node, name="Press"):
    action = node.queryAction()
    for i in range(action.nActions):
        if action.getName(i) == name:
            action.doAction(i)
            return
    raise StepFailed(f"{role(node)} {node.name!r} has no action {name!r}")


def children(node):
    return [child for child in node if child is not None]


def role(node):
    """The role's name; AT-SPI 2.50 and later call a push button "button"."""
    name = node.getRoleName()
    return "push button" if name == "button" else name


def describe(node):
    return (role(node), node.name, actions(node))


def states(node):
    state = node.getState()
    return {s for s in (pyatspi.STATE_SENSITIVE, pyatspi.STATE_ENABLED, pyatspi.STATE_VISIBLE,
                        pyatspi.STATE_SHOWING) if state.contains(s)}


def child(window, role_name, name):
    found = [c for c in children(window) if role(c) == role_name and c.name == name]
    if len(found) != 1:
        raise StepFailed(f"expected one {role_name} {name!r} in {window.name!r}, found {len(found)}: "
                         f"{[describe(c) for c in children(window)]}")
    return found[0]


def list_items(node):
    return [c.name for c in children(node)]


def check_controls(window, expected):
    """The window's children are exactly the expected controls, in any order."""
    seen = [describe(c) for c in children(window)]
    log(f"{role(window)} {window.name!r} holds:")
    for entry in seen:
        log(f"    {entry[0]:12} {entry[1]!r} {entry[2]}")
    rest = list(seen)
    for kind, name, acts in expected:
        accepted = acts if isinstance(acts, tuple) else (acts,)
        match = [s for s in rest
                 if s[0] == kind and (name is ANY or s[1] == name) and s[2] in accepted]
        if not match:
            raise StepFailed(f"{window.name!r} has no {kind} {name!r} with actions {acts}")
        rest.remove(match[0])
    if rest:
        raise StepFailed(f"{window.name!r} shows more than expected: {rest}")
    for c in children(window):
        if not {pyatspi.STATE_VISIBLE, pyatspi.STATE_SHOWING} <= states(c):
            raise StepFailed(f"{describe(c)} is listed but not showing")


# --- the run ----------------------------------------------------------------

class Run:
    def __init__(self, options):
        self.options = options
        self.prompt_name = f"Rezi Duveruv ver {options.version}"
        self.root = tempfile.mkdtemp(prefix="rezi-a11y-")
        self.folder = os.path.join(self.root, "program")
        self.program_log = os.path.join(self.root, "program.log")
        self.server = None
        self.openbox = None
        self.program = None
        self.app = None
        self.release = threading.Event()

    def start(self):
        self.server = e2e.FeedServer()
        base = self.server.base
        items = [(title, f"{base}/story/{i}", f"Story {i}.", "Mon, 06 Jan 2025 08:00:00 GMT")
                 for i, title in enumerate(HEADLINES, start=1)]
        self.server.documents["/ruvo.xml"] = e2e.rss("Loopback", items)
        self.server.documents["/other.xml"] = e2e.rss("Other", items[:2])
        log(f"serving feeds at {base}")
        self.slow_feed()

        env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(self.root, "config"))
        self.openbox = subprocess.Popen(["openbox", "--sm-disable"], env=env,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.makedirs(self.folder)
        executable = os.path.join(self.folder, os.path.basename(self.options.program))
        shutil.copy2(self.options.program, executable)
        env = dict(os.environ, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        with open(self.program_log, "wb") as log_file:
            self.program = subprocess.Popen([executable], cwd=self.folder, env=env,
                                            stdout=log_file, stderr=subprocess.STDOUT,
                                            start_new_session=True)
        name = os.path.basename(executable)
        self.app = poll("the program on the accessibility bus",
                        lambda: self.check_running() or next(
                            (a for a in children(pyatspi.Registry.getDesktop(0))
                             if a.name == name), None), timeout=60)

    def slow_feed(self):
        """/slow.xml answers only once the test lets it."""
        handler = self.server.httpd.RequestHandlerClass
        plain_get, release, body = handler.do_GET, self.release, e2e.rss("Slow", [])

        def do_get(request):
            if request.path == "/slow.xml":
                self.server.requests.append(request.path)
                release.wait(30)
                request.send_response(200)
                request.send_header("Content-Length", str(len(body)))
                request.end_headers()
                request.wfile.write(body)
                return
            plain_get(request)
        handler.do_GET = do_get

    def stop(self):
        self.release.set()
        e2e.kill_group(self.program)
        e2e.stop_helpers(self.openbox, self.server, self.root)

    def check_running(self):
        e2e.check_running(self.program)

    def window(self, role, name, what):
        return poll(what, lambda: self.check_running() or next(
            (w for w in children(self.app) if w.getRoleName() == role and w.name == name), None))

    def gone(self, role, name):
        return not any(w.getRoleName() == role and w.name == name for w in children(self.app))

    def requests(self, path):
        return self.server.requests.count(path)

    # -- the steps

    def step_main_tree(self):
        self.main = self.window("frame", MAIN_NAME, "the main window")
        check_controls(self.main, MAIN_CONTROLS)
        box = child(self.main, "text", "Ruvo To Read")
        label = child(self.main, "label", "Ruvo To Read")
        targets = [t for r in box.getRelationSet()
                   if r.getRelationType() == pyatspi.RELATION_LABELLED_BY
                   for t in (r.getTarget(i) for i in range(r.getNTargets()))]
        if label not in targets:
            raise StepFailed("the URL box is not labelled by its label")
        # A name and role say what each control is; a description only adds.
        described = {c.name: c.description for c in children(self.main) if c.description}
        if described != {"Vorched Headlines": "empty"}:
            raise StepFailed(f"descriptions beside the names: {described}")

    def fetch(self, path, by_click=False):
        box = child(self.main, "text", "Ruvo To Read")
        box.queryEditableText().setTextContents(self.server.base + path)
        before = self.requests(path)
        vorch = child(self.main, "push button", "Vorch")
        if by_click:
            x, y, w, h = vorch.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            e2e.click(x + 4, y + h // 2)
        else:
            press(vorch)
        poll(f"the program to fetch {path}", lambda: self.requests(path) == before + 1)
        heads = child(self.main, "list", "Vorched Headlines")
        return poll("the headlines", lambda: list_items(heads) or None)

    def snapshot(self):
        """What a screen reader finds in the main window, names and states."""
        return [(describe(c), sorted(map(str, states(c)))) for c in children(self.main)] + \
            [list_items(child(self.main, "list", "Vorched Headlines"))]

    def step_vorch(self):
        shown = self.fetch("/ruvo.xml")
        if shown != HEADLINES:
            raise StepFailed(f"the list shows {shown}, expected {HEADLINES}")
        time.sleep(0.5)
        if self.requests("/ruvo.xml") != 1:
            raise StepFailed(f"one press fetched {self.requests('/ruvo.xml')} times")
        log(f"pressing Vorch listed {shown}")
        pressed = self.snapshot()
        self.fetch("/other.xml")
        if self.fetch("/ruvo.xml", by_click=True) != HEADLINES:
            raise StepFailed("a click on Vorch did not list the feed")
        time.sleep(0.5)
        clicked = self.snapshot()
        if clicked != pressed:
            raise StepFailed(f"after a click the window shows {clicked}, after a press {pressed}")
        log("a click on Vorch leaves the window as the press did")

    def step_busy(self):
        box = child(self.main, "text", "Ruvo To Read")
        box.queryEditableText().setTextContents(self.server.base + "/slow.xml")
        vorch = child(self.main, "push button", "Vorch")
        press(vorch)
        poll("the slow fetch to start", lambda: self.requests("/slow.xml") == 1)
        poll("Vorch to be disabled", lambda: pyatspi.STATE_SENSITIVE not in states(vorch))
        press(vorch)
        press(child(self.main, "push button", "Show Feeds"))
        press(child(self.main, "push button", "Close"))
        time.sleep(1.0)
        self.check_running()
        if not self.gone("dialog", FEEDS_NAME):
            raise StepFailed("Show Feeds opened the subscription window during a load")
        self.release.set()
        poll("Vorch to be enabled again", lambda: pyatspi.STATE_SENSITIVE in states(vorch))
        time.sleep(1.0)
        self.check_running()
        if self.requests("/slow.xml") != 1:
            raise StepFailed("a press on the disabled Vorch fetched again")
        if not self.gone("dialog", FEEDS_NAME):
            raise StepFailed("a press during the load opened the subscription window later")
        log("during a load the presses on Vorch, Show Feeds and Close did nothing")

    def prompt(self, text, answer):
        dialog = self.window("dialog", self.prompt_name, f"the prompt {text!r}")
        child(dialog, "label", text)
        field = next((c for c in children(dialog) if c.getRoleName() == "text"), None)
        if field is None:
            raise StepFailed(f"the prompt {text!r} has no text field")
        field.queryEditableText().setTextContents(answer)
        buttons = [b for c in children(dialog) for b in [c] + children(c)
                   if role(b) == "push button" and b.name == "OK"]
        if not buttons:
            raise StepFailed(f"the prompt {text!r} has no OK button")
        press(buttons[0])
        poll(f"the prompt {text!r} to close",
             lambda: not any(w.getRoleName() == "dialog" and w.name == self.prompt_name and
                             any(c.name == text for c in children(w)) for w in children(self.app)))
        log(f"answered the prompt {text!r} through its own text field and OK button")

    def step_subscriptions(self):
        url_before = child(self.main, "text", "Ruvo To Read").queryText().getText(0, -1)
        press(child(self.main, "push button", "Show Feeds"))
        form2 = self.window("dialog", FEEDS_NAME, "the subscription window")
        check_controls(form2, FEEDS_CONTROLS)

        before = len(self.server.requests)
        press(child(self.main, "push button", "Vorch"))
        time.sleep(1.0)
        if len(self.server.requests) != before:
            raise StepFailed("Vorch fetched while the subscription window was open")
        log("Vorch in the main window takes no press while the subscription window is open")

        if child(form2, "list", FEEDS_CONTROLS[0][1]).description != "empty":
            raise StepFailed("the empty subscription list does not say it is empty")
        press(child(form2, "push button", "Add a New Ruvo"))
        self.prompt("Enter A Label/Name for Ruvo ", "Loopback Ruvo")
        self.prompt("Enter RSS Ruvo URL", self.server.base + "/other.xml")
        feeds = child(form2, "list", FEEDS_CONTROLS[0][1])
        entries = poll("the new feed in the list", lambda: list_items(feeds) or None)
        if feeds.description != FEEDS_KEYS:
            raise StepFailed(f"the listed feeds are described as {feeds.description!r}")
        if len(entries) != 1 or not entries[0].startswith("Loopback Ruvo"):
            raise StepFailed(f"the list shows {entries!r}")
        record = f"\r\n\r\nLoopback Ruvo:::::{self.server.base}/other.xml\r\n".encode()
        if e2e.read(os.path.join(self.folder, "feeds.dat")) != record:
            raise StepFailed("feeds.dat does not hold the new record")
        log("Add a New Ruvo appended the feed and listed it")

        press(child(form2, "push button", "Close"))
        poll("the subscription window to close", lambda: self.gone("dialog", FEEDS_NAME))
        url_after = child(self.main, "text", "Ruvo To Read").queryText().getText(0, -1)
        if url_after != url_before:
            raise StepFailed(f"closing changed the URL box to {url_after!r}")
        log("Close shut the subscription window and left the URL box as it was")

    def step_close(self):
        press(child(self.main, "push button", "Close"))
        e2e.expect_clean_end(self.program)
        log("Close ended the program with status 0")

    def execute(self):
        steps = [
            ("1 the main window's controls", self.step_main_tree),
            ("2 pressing Vorch lists the feed as a click does", self.step_vorch),
            ("3 no press takes effect during a load", self.step_busy),
            ("4 Show Feeds, its controls, Add a New Ruvo and its prompts", self.step_subscriptions),
            ("5 Close ends the program", self.step_close),
        ]
        self.start()
        return e2e.run_steps(steps)


if __name__ == "__main__":
    sys.exit(e2e.run_bus_test(Run, __doc__, "a11y_test.py: run it under tests/support/isolated --display --bus"))
