#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""What a screen reader hears of a load and of a headline's page, through AT-SPI.

Meant to run under xvfb-run and dbus-run-session (see CMakeLists.txt). The
program is worked by real keys alone, as a screen reader user works it; the
test only listens on the accessibility bus: the status bar's announcements,
the entry that takes the focus in the headline list, and the page in the
browser pane, whose document must hold the headline's title link, its date
and its description.
"""

import html
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time

import pyatspi
from gi.repository import GLib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import e2e_test as e2e  # noqa: E402

from e2e_test import StepFailed, log  # noqa: E402

HEADLINES = ["First loopback headline", "Second loopback headline", "Third loopback headline"]
DATE = "Tue, 07 Jan 2025 09:30:00 GMT"
DESCRIPTION = "The second story, in a sentence of its own."
# What follows the sentence in the page: a table of two rows and a picture.
CELLS = ["Planet", "Moons", "Mars", "Two"]
ALT = "A red planet over a desert"
MORE = (f"<table><tr><th>{CELLS[0]}</th><th>{CELLS[1]}</th></tr>"
        f"<tr><td>{CELLS[2]}</td><td>{CELLS[3]}</td></tr></table>"
        f"<img src='https://127.0.0.1:9/none.png' alt='{ALT}'/>")


def keys(*names):
    for name in names:
        e2e.run("xdotool", "key", "--delay", "60", name)


def poll(what, probe, timeout=e2e.WAIT):
    """As e2e.poll, while AT-SPI's events are dispatched."""
    context = GLib.MainContext.default()
    deadline = time.monotonic() + timeout
    while True:
        while context.pending():
            context.iteration(False)
        value = probe()
        if value:
            return value
        if time.monotonic() > deadline:
            raise StepFailed(f"gave up after {timeout:.0f} s waiting for {what}")
        time.sleep(0.05)


def role(node):
    return node.getRoleName()


def descendants(node, depth=0):
    if node is None or depth > 40:
        return
    yield node
    for child in node:
        yield from descendants(child, depth + 1)


def text_of(node):
    try:
        text = node.queryText()
        return text.getText(0, -1)
    except NotImplementedError:
        return ""


class Run:
    def __init__(self, options):
        self.options = options
        self.root = tempfile.mkdtemp(prefix="rezi-pane-")
        self.folder = os.path.join(self.root, "program")
        self.home = os.path.join(self.root, "home")
        self.program_log = os.path.join(self.root, "program.log")
        self.server = None
        self.openbox = None
        self.program = None
        self.app = None
        self.names = []  # the status bar's names, as announced
        self.focused = []  # (role, name) of what took the focus
        self.release = threading.Event()  # lets the feed's answer go

    def on_name(self, event):
        # Qt's event names the source only: its name is read now, as a screen
        # reader reads it.
        if role(event.source) == "status bar":
            self.names.append(event.source.name)
            if event.source.name == "Loading Ruvo":
                self.release.set()

    def on_focus(self, event):
        if event.detail1 == 1:
            self.focused.append((role(event.source), event.source.name))

    def start(self):
        self.server = e2e.FeedServer()
        base = self.server.base
        items = [(title, f"{base}/story/{i}", f"Story {i}.", "Mon, 06 Jan 2025 08:00:00 GMT")
                 for i, title in enumerate(HEADLINES, start=1)]
        items[1] = (HEADLINES[1], f"{base}/story/2",
                    html.escape(f"<p>{DESCRIPTION}</p>{MORE}", quote=False), DATE)
        self.hold_feed(e2e.rss("Loopback", items))
        log(f"serving feeds at {base}")
        pyatspi.Registry.registerEventListener(self.on_name,
                                               "object:property-change:accessible-name")
        pyatspi.Registry.registerEventListener(self.on_focus, "object:state-changed:focused")

        env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(self.root, "config"))
        self.openbox = subprocess.Popen(["openbox", "--sm-disable"], env=env,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.makedirs(self.folder)
        os.makedirs(self.home)
        executable, self.program = e2e.start_accessible_program(
            self.options.program, self.folder, self.home, self.program_log)
        name = os.path.basename(executable)
        self.app = poll("the program on the accessibility bus",
                        lambda: self.check_running() or next(
                            (a for a in pyatspi.Registry.getDesktop(0)
                             if a is not None and a.name == name), None), timeout=60)

    def hold_feed(self, body):
        """/ruvo.xml answers once the load was announced (or after 20 s)."""
        handler = self.server.httpd.RequestHandlerClass
        plain_get, release = handler.do_GET, self.release

        def do_get(request):
            if request.path != "/ruvo.xml":
                plain_get(request)
                return
            self.server.requests.append(request.path)
            release.wait(20)
            request.send_response(200)
            request.send_header("Content-Length", str(len(body)))
            request.end_headers()
            request.wfile.write(body)
        handler.do_GET = do_get

    def stop(self):
        self.release.set()
        e2e.kill_group(self.program)
        e2e.stop_helpers(self.openbox, self.server, self.root)

    def check_running(self):
        e2e.check_running(self.program)

    def pane_document(self):
        """The web document inside the main window, once it holds the text."""
        for node in descendants(self.app):
            if role(node) in ("document web", "document frame"):
                return node
        return None

    def page_texts(self):
        document = self.pane_document()
        if document is None:
            return None
        return [(role(n), n.name, text_of(n)) for n in descendants(document)]

    # -- the steps

    def step_load(self):
        # The welcome page reads as a document of its own too, its link a part.
        def welcome():
            return next((n for n in descendants(self.app)
                         if role(n) == "document web" and n.name == "Welcome page"
                         and "REZI DUVERUV" in text_of(n)
                         and any(role(c) == "link" for c in n)), None)
        poll("the welcome page's document with its banner and link", welcome)
        main = e2e.window(e2e.MAIN_TITLE, "the main window")
        e2e.focus(main)
        self.main = main
        keys("ctrl+a")
        e2e.type_text(self.server.base + "/ruvo.xml")
        keys("Return")
        poll("the end of the load to be announced", lambda: "3 headlines listed" in self.names)
        if "Loading Ruvo" not in self.names or \
                self.names.index("Loading Ruvo") > self.names.index("3 headlines listed"):
            raise StepFailed(f"the status bar announced {self.names}, not 'Loading Ruvo' first")
        log(f"the status bar announced {self.names}")

    def step_list_focus(self):
        self.focused.clear()
        keys("Tab", "Tab")  # "Vorch", the list
        first = ("list item", HEADLINES[0])
        poll("the first headline to be announced as it takes the focus",
             lambda: first in self.focused)
        if self.focused[-1] != first:
            raise StepFailed(f"the focus went {self.focused}; the current headline not last")
        keys("Down")
        poll("the second headline to take the focus",
             lambda: ("list item", HEADLINES[1]) in self.focused)
        log(f"the focus announced {self.focused}")

    def step_page(self):
        self.names.clear()
        keys("Return")
        shown = f"Headline page shown: {HEADLINES[1]}"
        poll("the shown page to be announced", lambda: shown in self.names)

        def holds_page():
            texts = self.page_texts()
            if not texts:
                return None
            joined = " ".join(f"{name} {text}" for _, name, text in texts)
            links = [name for r, name, _ in texts if r == "link"]
            if HEADLINES[1] in links and DATE in joined and DESCRIPTION in joined:
                return texts
            return None
        texts = poll("the pane's document to hold the title link, date and description",
                     holds_page)
        log(f"the pane's document holds {len(texts)} nodes, among them the link "
            f"{HEADLINES[1]!r}, the date and the description")

    def focused_now(self):
        # A newer Qt also lists a filler beside the main window among the
        # application's children, through which the walk meets the page's
        # objects a second time: an object met twice is still one object.
        found = []
        for node in descendants(self.app):
            if node.getState().contains(pyatspi.STATE_FOCUSED) and \
                    not any(node is seen for seen in found):
                found.append(node)
        return [(role(n), n.name) for n in found]

    def step_document(self):
        self.focused.clear()
        keys("Tab", "Tab")  # Show Feeds, the page
        page = ("document web", f"Headline page: {HEADLINES[1]}")
        link = ("link", HEADLINES[1])
        poll("the page, then its title link, to take the focus",
             lambda: page in self.focused and link in self.focused[self.focused.index(page):])
        try:
            poll("the title link alone to hold the focus", lambda: self.focused_now() == [link],
                 timeout=5)
        except StepFailed:
            raise StepFailed(f"focused now: {self.focused_now()}")
        document = next(n for n in descendants(self.app) if (role(n), n.name) == page)
        if "Text" not in pyatspi.listInterfaces(document):
            raise StepFailed(f"the page offers {pyatspi.listInterfaces(document)}, no Text")
        text = document.queryText()
        whole = text.getText(0, -1)
        at = 0
        for part in [HEADLINES[1], DATE, DESCRIPTION, *CELLS, ALT]:
            found = whole.find(part, at)
            if found < 0:
                raise StepFailed(f"the page's text lacks {part!r} after offset {at}: {whole!r}")
            at = found + len(part)
        _, start, end = text.getAttributeRun(0, True)
        if (start, end) != (0, text.characterCount):
            raise StepFailed(f"the page's attribute run is {start}-{end} of {text.characterCount}")
        parts = [(role(n), n.name) for n in document]
        for wanted in [link, *[("table cell", c) for c in CELLS], ("image", ALT)]:
            if wanted not in parts:
                raise StepFailed(f"the page has no {wanted}: {parts}")
        title = next(n for n in document if (role(n), n.name) == link)
        if "Press" not in [title.queryAction().getName(i)
                           for i in range(title.queryAction().nActions)]:
            raise StepFailed("the title link has no press action")
        box = next(n for n in descendants(self.app) if role(n) == "text")
        box_text = box.queryText()
        _, start, end = box_text.getAttributeRun(0, True)
        if (start, end) != (0, box_text.characterCount) or box_text.characterCount == 0:
            raise StepFailed(f"the URL box's attribute run is {start}-{end} "
                             f"of {box_text.characterCount}")
        log(f"the page is a document with text, {len(parts)} parts, the title link alone "
            f"focused; the URL box's one attribute run covers its {end} characters")

    def step_close(self):
        # The page, Show Feeds, the list, Vorch, the URL box, Close.
        keys("shift+Tab", "shift+Tab", "shift+Tab", "shift+Tab", "shift+Tab", "Return")
        e2e.expect_clean_end(self.program)
        log("the close label, reached by Shift+Tab, ended the program")

    def execute(self):
        steps = [
            ("1 a load by keys is announced", self.step_load),
            ("2 the list announces its current headline", self.step_list_focus),
            ("3 the headline's page reaches the screen reader", self.step_page),
            ("4 the page is a document: text, parts, one focused object", self.step_document),
            ("5 the program ends by its close label", self.step_close),
        ]
        self.start()
        return e2e.run_steps(steps)


if __name__ == "__main__":
    sys.exit(e2e.run_bus_test(Run, __doc__, "pane_test.py: run it under xvfb-run and dbus-run-session"))
