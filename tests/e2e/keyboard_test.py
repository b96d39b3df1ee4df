#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Works the built program with the keyboard alone, as a person without a mouse.

Meant to run under xvfb-run and dbus-run-session (see CMakeLists.txt). The
pointer is never moved and never clicked: the test focuses the program's
windows through the window manager and sends real key events with xdotool.
It fetches a feed, opens a headline, adds a feed in the subscription window,
picks it, closes that window by Escape, fetches the picked feed and ends the
program by its close label, checking the files and requests each step makes.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile

import e2e_test as e2e
from e2e_test import log, poll

HEADLINES = ["First loopback headline", "Second loopback headline", "Third loopback headline"]


def keys(*names):
    """Real key events, in order, to whatever window holds the focus."""
    for name in names:
        e2e.run("xdotool", "key", "--delay", "60", name)


class Run:
    def __init__(self, options):
        self.options = options
        self.out = options.out
        self.screen = e2e.Screen(self.out)
        self.root = tempfile.mkdtemp(prefix="rezi-keys-")
        self.folder = os.path.join(self.root, "program")
        self.home = os.path.join(self.root, "home")
        self.program_log = os.path.join(self.out, "program.log")
        self.prompt_title = rf"^Rezi Duveruv ver {re.escape(options.version)}$"
        self.server = None
        self.openbox = None
        self.program = None
        self.main = None

    def start(self):
        self.server = e2e.FeedServer()
        base = self.server.base
        self.server.documents["/ruvo.xml"] = e2e.rss("Loopback", [
            (title, f"{base}/story/{i}", f"Story number {i}.", "Mon, 06 Jan 2025 08:00:00 GMT")
            for i, title in enumerate(HEADLINES, start=1)])
        self.server.documents["/other.xml"] = e2e.rss("Other", [
            ("Other feed alpha", f"{base}/other/1", "Alpha.", "Thu, 09 Jan 2025 11:00:00 GMT"),
            ("Other feed beta", f"{base}/other/2", "Beta.", "Fri, 10 Jan 2025 12:00:00 GMT")])
        log(f"serving feeds at {base}")
        env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(self.root, "config"))
        self.openbox = subprocess.Popen(["openbox", "--sm-disable"], env=env,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        poll("openbox to manage the screen",
             lambda: b"window id #" in e2e.run("xprop", "-root", "_NET_SUPPORTING_WM_CHECK",
                                               check=False).stdout)
        os.makedirs(self.folder)
        os.makedirs(self.home)
        executable = os.path.join(self.folder, os.path.basename(self.options.program))
        shutil.copy2(self.options.program, executable)
        env = {k: v for k, v in os.environ.items() if not k.startswith("XDG_")}
        env.update(QT_QPA_PLATFORM="xcb", HOME=self.home,
                   XDG_RUNTIME_DIR=e2e.private_runtime_folder())
        with open(self.program_log, "wb") as log_file:
            self.program = subprocess.Popen([executable], cwd=self.folder, env=env,
                                            stdout=log_file, stderr=subprocess.STDOUT,
                                            start_new_session=True)

    def stop(self):
        e2e.kill_group(self.program)
        e2e.stop_helpers(self.openbox, self.server, self.root)

    def check_running(self):
        e2e.check_running(self.program)

    def headline_rows(self, count, label):
        """Waits until the headline list shows count lines of text."""
        rect = e2e.on_screen(self.main, e2e.HEADLINES)

        def probe():
            self.check_running()
            shot = self.screen.shot(label)
            return len(shot.text_rows(rect)) == count
        poll(f"{count} headlines in the list", probe, interval=0.5)

    def requested(self, path, times=1):
        poll(f"the program to fetch {path}",
             lambda: self.check_running() or self.server.requests.count(path) == times)

    def page(self):
        return e2e.read(os.path.join(self.folder, "ruvo.htm"))

    # -- the steps

    def step_fetch(self):
        self.main = e2e.window(e2e.MAIN_TITLE, "the main window")
        e2e.focus(self.main)
        # The URL box holds the focus when the window opens.
        keys("ctrl+a")
        e2e.type_text(self.server.base + "/ruvo.xml")
        keys("Return")
        self.requested("/ruvo.xml")
        self.headline_rows(3, "keys-headlines")
        log("typed the address and Return: the three headlines are listed")

    def step_open_headline(self):
        keys("Tab", "Tab", "Down", "Return")  # "Vorch", the list: the second headline
        poll("ruvo.htm to hold the second headline",
             lambda: b"Second loopback headline" in self.page())
        log("Tab, Tab, Down and Return opened the second headline")

    def step_add_feed(self):
        keys("Tab", "Return")  # "Show Feeds"
        form2 = e2e.window(e2e.FEEDS_TITLE, "the subscription window")
        e2e.focus(form2)
        keys("Tab", "Return")  # "Add a New Ruvo"
        label, url = "Keyboard Ruvo", self.server.base + "/other.xml"
        prompt = e2e.window(self.prompt_title, "the label prompt")
        e2e.focus(prompt)
        e2e.type_text(label)
        keys("Return")
        url_prompt = poll("the URL prompt",
                          lambda: [w for w in e2e.windows(self.prompt_title) if w != prompt])[0]
        e2e.focus(url_prompt)
        e2e.type_text(url)
        keys("Return")
        record = f"\r\n\r\n{label}:::::{url}\r\n".encode()
        poll("feeds.dat to hold the new record",
             lambda: e2e.read(os.path.join(self.folder, "feeds.dat")) == record)
        poll("the prompts to close", lambda: not e2e.windows(self.prompt_title))
        self.form2 = form2
        log("Tab and Return on Add a New Ruvo, the two prompts answered: feeds.dat holds the feed")

    def step_pick(self):
        e2e.focus(self.form2)
        keys("shift+Tab", "Return")  # back to the list: the new feed is current
        poll("the subscription window to close",
             lambda: self.form2 not in e2e.windows(e2e.FEEDS_TITLE))
        log("Shift+Tab to the list and Return picked the feed and closed the window")

    def step_escape(self):
        e2e.focus(self.main)
        keys("Return")  # the focus came back to "Show Feeds"
        form2 = e2e.window(e2e.FEEDS_TITLE, "the subscription window again")
        e2e.focus(form2)
        keys("Escape")
        poll("Escape to close the subscription window",
             lambda: form2 not in e2e.windows(e2e.FEEDS_TITLE))
        log("Return on Show Feeds opened the window again; Escape closed it")

    def step_fetch_picked(self):
        e2e.focus(self.main)
        before = self.server.requests.count("/other.xml")
        keys("shift+Tab", "shift+Tab", "Return")  # the list, "Vorch"
        self.requested("/other.xml", before + 1)
        self.headline_rows(2, "keys-picked-headlines")
        log("Shift+Tab twice to Vorch and Return fetched the picked feed: two headlines")

    def step_close(self):
        keys("shift+Tab", "shift+Tab", "Return")  # the URL box, round to the close label
        e2e.expect_clean_end(self.program)
        e2e.expect_nothing_left_behind(self.folder, self.home, self.options.program)
        log("Shift+Tab round to the close label and Return ended the program with status 0")

    def execute(self):
        steps = [
            ("1 type an address and Return", self.step_fetch),
            ("2 open a headline by keys", self.step_open_headline),
            ("3 Show Feeds and Add a New Ruvo by keys", self.step_add_feed),
            ("4 pick the feed by Return", self.step_pick),
            ("5 Escape closes the subscription window", self.step_escape),
            ("6 fetch the picked feed by Vorch", self.step_fetch_picked),
            ("7 the close label by keys ends the program", self.step_close),
        ]
        self.start()
        return e2e.run_steps(steps, lambda: self.screen.shot("failure"))


def main():
    parser = e2e.argument_parser(__doc__)
    parser.add_argument("--out", required=True, help="folder for screenshots and the log")
    options = parser.parse_args()
    e2e.require_display_and_bus("keyboard_test.py: run it under xvfb-run and dbus-run-session")
    shutil.rmtree(options.out, ignore_errors=True)
    os.makedirs(options.out)
    session = Run(options)
    return e2e.run_session(session, session.stop, kept_in=options.out)


if __name__ == "__main__":
    sys.exit(main())
