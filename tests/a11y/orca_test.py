#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""What the Orca screen reader speaks while the program is worked by keys.

Meant to run under xvfb-run and dbus-run-session (see CMakeLists.txt). Orca
runs with a home and a runtime folder of its own and without a speech server
(Orca logs what it would speak all the same), and writes what it speaks to its
debug log; the test runs a copy of Orca's
launcher that writes that log line by line, so it can be read while Orca runs.
Exits 77 (skipped) where Orca is not installed.
"""

import html
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import e2e_test as e2e  # noqa: E402

from e2e_test import log, poll  # noqa: E402

SKIPPED = 77
# Orca 43 writes the voice right after the text, Orca 48 after a space; a
# text that ends a line of the document runs onto the log's next line.
SPOKEN = re.compile(r" - SPEECH OUTPUT: '(.*?)' ?(?=[\[{]|$)", re.MULTILINE | re.DOTALL)
ORCA = "/usr/bin/orca"


def _orca_major():
    try:
        out = subprocess.run([ORCA, "--version"], capture_output=True, text=True, timeout=60)
        return int(re.match(r"\D*(\d+)", out.stdout).group(1))
    except (OSError, subprocess.SubprocessError, AttributeError, ValueError):
        return 0


# The installed Orca's major release: what it speaks differs between them.
ORCA_MAJOR = _orca_major()

# Orca 43 and 48 open the debug log block-buffered, and the copy of the
# launcher adds line buffering to that call; Orca 51 opens it line-buffered.
LOG_OPENED = "debug.debugFile = open(args.debug_file, 'w')"
LOG_OPENED_LINE_BUFFERED = re.compile(
    r"debug\.debugFile = open\(\s*args\.debug_file,[^)]*buffering=1")
# Orca will not start while another Orca of the same user runs anywhere on the
# machine; the test's Orca has a display and a bus of its own. Orca 51 names
# the check other_orcas.
OTHER_ORCAS = re.compile(r"^def (otherOrcas|other_orcas)\(\).*:$", re.MULTILINE)
# Orca loads this file from its data folder before it starts speech. Orca 51
# keeps a speech-dispatcher server that never connected, and its say-all waits
# on that server to finish the first line for ever; with no server at all, as
# Orca 43 and 48 have when the connection fails, each release logs every line
# it would speak, say-all's too.
CUSTOMIZATIONS = """\
try:
    from orca import speech_manager
except ImportError:
    speech_manager = None
if speech_manager is not None:
    speech_manager.SpeechManager._init_server_from_module = staticmethod(lambda *args: None)
"""
HEADLINES = ["First loopback headline", "Second loopback headline", "Third loopback headline"]
DATE = "Tue, 07 Jan 2025 09:30:00 GMT"
# The second story's description: two paragraphs, a table of two rows and a
# picture with its alternative text, each read in this order.
PARAGRAPHS = ["The first paragraph of the story.", "The closing paragraph of the story."]
CELLS = ["Planet", "Moons", "Mars", "Two"]
ALT = "A red planet over a desert"
DESCRIPTION = (f"<p>{PARAGRAPHS[0]}</p><table><tr><th>{CELLS[0]}</th><th>{CELLS[1]}</th></tr>"
               f"<tr><td>{CELLS[2]}</td><td>{CELLS[3]}</td></tr></table>"
               f"<img src='https://127.0.0.1:9/none.png' alt='{ALT}'/><p>{PARAGRAPHS[1]}</p>")
READING_ORDER = [HEADLINES[1], DATE, PARAGRAPHS[0], *CELLS, ALT, PARAGRAPHS[1]]
MISSING = "/nowhere/missing-ruvo.xml"


def button(name):
    """The button as Orca speaks it: Orca 43 names the role "push button",
    Orca 48 and later "button"."""
    return (f"{name} push button", f"{name} button")


# xdotool presses a key at the first level its keymap lists the keysym on, and
# Debian testing's keymap lists KP_Add on the Alt level too: xdotool then holds
# Alt, and Orca hears Alt+KP_Add. A keypad key goes by its keycode instead.
KEYPAD_KEY = re.compile(r"KP_\w+")


def keycode(keysym):
    """The keycode of the key whose first level is keysym on this display."""
    keymap = e2e.run("xkbcomp", "-xkb", os.environ["DISPLAY"], "-").stdout.decode(errors="replace")
    key = re.search(r"key\s+<(\w+)>\s*\{[^}]*?\[\s*" + re.escape(keysym) + r"\s*[,\]]", keymap)
    code = key and re.search(rf"<{re.escape(key.group(1))}>\s*=\s*(\d+)\s*;", keymap)
    if not code:
        raise e2e.StepFailed(f"the display's keymap has no key for {keysym}")
    return code.group(1)


def keys(*names):
    for name in names:
        e2e.run("xdotool", "key", keycode(name) if KEYPAD_KEY.fullmatch(name) else name)
        time.sleep(0.3)


class Run:
    def __init__(self, options):
        self.options = options
        self.root = tempfile.mkdtemp(prefix="rezi-orca-")
        self.folder = os.path.join(self.root, "program")
        self.home = os.path.join(self.root, "home")
        self.orca_home = os.path.join(self.root, "orca-home")
        self.runtime = os.path.join(self.root, "runtime")
        self.speech_log = os.path.join(self.root, "orca.log")
        self.program_log = os.path.join(self.root, "program.log")
        self.server = self.openbox = self.program = self.orca = None
        self.heard = 0  # how many spoken lines the steps have passed

    def start(self):
        self.server = e2e.FeedServer()
        base = self.server.base
        items = [(title, f"{base}/story/{i}", f"Story {i}.", "Mon, 06 Jan 2025 08:00:00 GMT")
                 for i, title in enumerate(HEADLINES, start=1)]
        items[1] = (HEADLINES[1], f"{base}/story/2", html.escape(DESCRIPTION, quote=False), DATE)
        self.server.documents["/ruvo.xml"] = e2e.rss("Loopback", items)
        self.feed_url = base + "/ruvo.xml"
        for folder in (self.folder, self.home, self.orca_home, self.runtime):
            os.makedirs(folder, mode=0o700)

        env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(self.root, "config"))
        self.openbox = subprocess.Popen(["openbox", "--sm-disable"], env=env,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        orca_data = os.path.join(self.orca_home, ".local", "share", "orca")
        os.makedirs(orca_data)
        with open(os.path.join(orca_data, "orca-customizations.py"), "w") as f:
            f.write(CUSTOMIZATIONS)
        launcher = os.path.join(self.root, "orca")
        with open(ORCA) as f:
            text = f.read()
        with open(launcher, "w") as f:
            text = text.replace(LOG_OPENED, LOG_OPENED[:-1] + ", buffering=1)")
            text = OTHER_ORCAS.sub(lambda m: m.group(0) + "\n    return []\n\n\ndef _all_orcas():",
                                   text, count=1)
            f.write(text)
        env = {k: v for k, v in os.environ.items() if not k.startswith("XDG_")}
        env.update(HOME=self.orca_home, XDG_RUNTIME_DIR=self.runtime)
        self.orca = subprocess.Popen(["/usr/bin/python3", launcher,
                                      "--debug-file", self.speech_log], env=env,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                     start_new_session=True)
        self.expect("Orca to start", "Screen reader on.", timeout=60)

        # The program starts under a running Orca, as a screen reader's user
        # starts it: Orca 51, started beside a running program, takes the
        # pane's document for the focus, whatever has it.
        _, self.program = e2e.start_accessible_program(
            self.options.program, self.folder, self.home, self.program_log)
        self.main = e2e.window(e2e.MAIN_TITLE, "the main window")

    def stop(self):
        for process in (self.orca, self.program):
            e2e.kill_group(process)
        # A copy of Orca's whole log, where the caller asks for one.
        if os.environ.get("REZI_ORCA_LOG_COPY"):
            try:
                shutil.copyfile(self.speech_log, os.environ["REZI_ORCA_LOG_COPY"])
            except OSError:
                pass
        # The speech server Orca started lives on by itself; its pid file is in
        # Orca's own runtime folder.
        for pid_file in (os.path.join(self.runtime, "speech-dispatcher", "pid",
                                      "speech-dispatcher.pid"),):
            try:
                with open(pid_file) as f:
                    os.kill(int(f.read().strip()), signal.SIGTERM)
            except (OSError, ValueError):
                pass
        e2e.stop_helpers(self.openbox, self.server, self.root)

    def spoken(self):
        try:
            with open(self.speech_log, errors="replace") as f:
                lines = f.read().splitlines()
        except OSError:
            return []
        # " - SPEECH OUTPUT: 'text'" and then the voice's settings, "[{..." or "{...".
        return [" ".join(m.group(1).split()) for m in SPOKEN.finditer("\n".join(lines))]

    def expect(self, what, text, timeout=e2e.WAIT):
        """Waits until Orca speaks a line holding text (or one of a tuple of
        texts: Orca's releases name some roles differently), after what was
        heard before."""
        texts = text if isinstance(text, tuple) else (text,)

        def probe():
            said = self.spoken()
            for i in range(self.heard, len(said)):
                if any(t in said[i] for t in texts):
                    return i + 1
            return None
        wanted = " or ".join(map(repr, texts))
        self.heard = poll(f"Orca to speak {wanted} ({what})", probe, timeout=timeout)
        log(f"Orca said {self.spoken()[self.heard - 1]!r}")

    # -- the steps

    def step_fetch(self):
        e2e.focus(self.main)
        # Orca 51 names the window without its role.
        self.expect("the main window", ("Rezi Duveruv frame", "Rezi Duveruv"))
        keys("ctrl+a")
        e2e.type_text(self.server.base + "/ruvo.xml")
        keys("Return")
        self.expect("the end of the load", "3 headlines listed")

    def step_open(self):
        keys("Tab")
        self.expect("the fetch button", button("Vorch"))
        keys("Tab")
        self.expect("the list", "List with 3 items")
        self.expect("the current headline", HEADLINES[0])
        keys("Down")
        self.expect("the next headline", HEADLINES[1])
        keys("Return")
        self.expect("the shown page", f"Headline page shown: {HEADLINES[1]}")

    def said_since(self, start):
        return self.spoken()[start:]

    def expect_in_order(self, what, texts, start, alone=False):
        """Waits until each text was spoken after start, in this order; alone,
        each as a line of its own (with at most its role after it)."""
        def holds(line, text):
            if alone:
                return line.startswith(text) and len(line) <= len(text) + 24
            return text in line

        def probe():
            said, at = self.said_since(start), 0
            for text in texts:
                at = next((i for i in range(at, len(said)) if holds(said[i], text)), None)
                if at is None:
                    return None
                at += 1
            return start + at
        self.heard = poll(f"Orca to speak {texts} in order ({what})", probe)

    def step_read(self):
        keys("Tab")
        self.expect("the Show Feeds button", button("Show Feeds"))
        keys("Tab")
        # The page is named, then its focused link.
        self.expect("the pane's page", f"Headline page: {HEADLINES[1]}")
        self.expect("the focused title link", f"{HEADLINES[1]} link")
        start = len(self.spoken())
        keys("ctrl+Home", "KP_Add")  # say-all from the top
        self.expect_in_order("say-all", READING_ORDER, start, alone=True)
        keys("Escape")
        start = len(self.spoken())
        keys("ctrl+Home", *["Down"] * (len(READING_ORDER) - 1))  # line by line
        self.expect_in_order("the caret by lines", READING_ORDER[1:], start, alone=True)
        start = len(self.spoken())
        if ORCA_MAJOR >= 49:
            # Orca 49 and later take "t" in their own browse mode and look for
            # a table object; the page's cells are parts of the document.
            log(f"not checked on Orca {ORCA_MAJOR}: the table key")
            self.check_link_key()
            return
        keys("ctrl+Home", "t")  # the next table
        self.expect_in_order("the table key", [CELLS[0]], start, alone=True)
        keys("Down", "Down", "Down", "Down")
        # The first line down names the page again, as the focus leaves the cell.
        self.expect_in_order("the table's cells and the picture", [*CELLS[1:], ALT], start)
        if any(PARAGRAPHS[1] in line for line in self.said_since(start)):
            raise e2e.StepFailed("the table key read on past the table")
        self.check_link_key()

    def check_link_key(self):
        start = len(self.spoken())
        keys("ctrl+Home", "k")  # the next link
        self.expect_in_order("the link key", [f"{HEADLINES[1]} link"], start, alone=True)

    def step_failure_once(self):
        start = len(self.spoken())
        keys("ctrl+l")
        e2e.type_text(MISSING)
        keys("Return")
        if ORCA_MAJOR >= 49:
            # Orca 49 and later speak this box by its role and title alone.
            self.expect("the failure's message box", "alert")
            log(f"not checked on Orca {ORCA_MAJOR}: the failure's text in its message box")
            keys("Return")
            self.expect("the main window after the message", ("Rezi Duveruv frame", "Ruvo To Read"))
            return
        self.expect("the failure's message box", MISSING)
        keys("Return")  # its OK button
        self.expect("the main window after the message", ("Rezi Duveruv frame", "Ruvo To Read"))
        said = self.said_since(start)
        told = [line for line in said if "missing-ruvo.xml" in line and "Error" in line]
        if len(told) != 1:
            raise e2e.StepFailed(f"the failure was spoken {len(told)} times: {told}")
        # "Loading Ruvo" is spoken alone, if at all, never with a later text.
        late = [line for line in said if "Loading Ruvo" in line and line.strip(" .") != "Loading Ruvo"]
        if late:
            raise e2e.StepFailed(f"the load's start was spoken with more: {late}")

    def step_url_box_once(self):
        keys("ctrl+a")
        e2e.type_text(self.feed_url)
        keys("Tab")
        self.expect("Vorch", button("Vorch"))
        start = len(self.spoken())
        # Once by its shortcut, once by Shift+Tab: each arrival reads it once.
        keys("alt+d")
        self.expect("the URL box's whole address", self.feed_url)
        keys("Tab")
        self.expect("Vorch after the URL box", button("Vorch"))
        keys("shift+Tab")
        self.expect("the URL box's whole address again", self.feed_url)
        keys("Tab")
        self.expect("Vorch once more", button("Vorch"))
        told = [line for line in self.said_since(start) if self.feed_url in line]
        if len(told) != 2 or "unselected" in " ".join(self.said_since(start)):
            raise e2e.StepFailed(f"the URL box's two arrivals were spoken as {told}")

    def step_subscriptions(self):
        keys("shift+Tab")
        self.expect("back on Show Feeds", button("Show Feeds"))
        keys("Return")
        self.expect("the subscription window", "Subscribed Feeds dialog")
        keys("Escape")
        # Orca 48 names the window without its role here.
        self.expect("the main window again", "Rezi Duveruv")

    def step_close(self):
        keys("shift+Tab", "shift+Tab")  # from Vorch: the URL box, the close label
        self.expect("the close label", button("Close"))
        keys("Return")
        e2e.expect_clean_end(self.program)

    def execute(self):
        steps = [
            ("1 fetch: the load's end is spoken", self.step_fetch),
            ("2 open a headline: the headlines and the shown page are spoken", self.step_open),
            ("3 read it: say-all, the caret and the table and link keys", self.step_read),
            ("4 the subscription window opened and closed by keys", self.step_subscriptions),
            ("5 a failed fetch is spoken once", self.step_failure_once),
            ("6 the URL box's whole address is spoken once", self.step_url_box_once),
            ("7 the close label", self.step_close),
        ]
        self.start()
        return e2e.run_steps(steps)


def main():
    options = e2e.argument_parser(__doc__).parse_args()
    e2e.require_display_and_bus("orca_test.py: run it under xvfb-run and dbus-run-session")
    if not os.path.exists(ORCA) or not shutil.which("speech-dispatcher"):
        print("orca_test.py: Orca or speech-dispatcher is not installed; skipped")
        return SKIPPED
    with open(ORCA) as f:
        launcher = f.read()
        if LOG_OPENED not in launcher and not LOG_OPENED_LINE_BUFFERED.search(launcher):
            print("orca_test.py: this Orca opens its debug log otherwise; skipped")
            return SKIPPED
    session = Run(options)
    return e2e.run_session(
        session, session.stop,
        on_failure=lambda: ["Orca said:\n    " + "\n    ".join(session.spoken()[-60:])])


if __name__ == "__main__":
    sys.exit(main())
