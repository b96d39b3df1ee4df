#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Runs the built program as a person uses it, on an X display with openbox.

Meant to run on a display of its own, with no session bus, through
tests/support/isolated --display (see CMakeLists.txt). It serves two small RSS
feeds from 127.0.0.1, copies the program alone into a fresh folder, drives it
with xdotool pointer and key events, and checks screenshots and the files the
program writes. Every screenshot stays in the --out folder.
"""

import argparse
import http.server
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import threading
import time
import zlib

WAIT = 20.0  # seconds any single expectation may take to come true

# Window sizes and control places in pixels, relative to their window.
MAIN_SIZE = (502, 360)
FEEDS_SIZE = (503, 260)
TXT_RUVO = (119, 37, 311, 25)
VORCH = (449, 40, 37, 14)
HEADLINES = (119, 66, 311, 57)
SHOW_FEEDS = (446, 77, 41, 31)
PANE = (27, 138, 447, 137)
CLOSE = (484, 6, 11, 13)
CAPTION_STRIP_SPOT = (400, 15)  # on Label1, clear of the title and the close label
TITLE_SPOT = (100, 15)  # on lblHead
ICON_SPOT = (20, 15)  # on imglogo
BARE_SPOT = (460, 65)  # no control covers it
FEED_LIST = (46, 34, 432, 189)
ADD_LINK = (197, 239, 109, 14)
FEEDS_BARE = (12, 100, 20, 20)  # no control of the subscription window covers it

RED = (255, 0, 0)
LIGHT_GREY = (224, 224, 224)
PAGE_GREEN = (0xE6, 0xFC, 0xDC)  # background of the pages' description cell
PICTURE = (0xFF, 0x00, 0xFF)  # the picture in the second headline's description
PICTURE_SIZE = (40, 24)

MAIN_TITLE = r"^Rezi Duveruv$"
SANDBOX_NOTICE = "rezi-duveruv: running as root: the browser pane runs without its sandbox\n"
FEEDS_TITLE = r"^Subscribed Feeds$"


class StepFailed(Exception):
    pass


T0 = time.monotonic()


def log(text):
    print(f"[{time.monotonic() - T0:6.1f}s] {text}", flush=True)


def run(*args, check=True, stdin=None):
    result = subprocess.run(args, input=stdin, capture_output=True, timeout=60)
    if check and result.returncode != 0:
        raise StepFailed(f"{' '.join(map(str, args))} failed ({result.returncode}): "
                         f"{result.stderr.decode(errors='replace').strip()}")
    return result


def poll(what, probe, timeout=WAIT, interval=0.2):
    """Calls probe until it gives a true value, and returns that value."""
    deadline = time.monotonic() + timeout
    while True:
        value = probe()
        if value:
            return value
        if time.monotonic() > deadline:
            raise StepFailed(f"gave up after {timeout:.0f} s waiting for {what}")
        time.sleep(interval)


# --- the feeds --------------------------------------------------------------

def rss(title, items):
    parts = ["<?xml version='1.0' encoding='UTF-8'?>",
             "<rss version='2.0'><channel>",
             f"<title>{title}</title><link>http://127.0.0.1/</link>",
             "<description>Served by the end-to-end test</description>"]
    for item in items:
        parts.append("<item><title>{0}</title><link>{1}</link>"
                     "<description>{2}</description><pubDate>{3}</pubDate></item>".format(*item))
    parts.append("</channel></rss>")
    return "\n".join(parts).encode()


def png(width, height, colour):
    """A PNG picture of one colour."""
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    row = b"\0" + bytes(colour) * width
    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(row * height)) + chunk(b"IEND", b""))


class FeedServer:
    """Serves fixed documents on 127.0.0.1 and records the paths asked for."""

    def __init__(self):
        self.documents = {}
        self.types = {}
        self.requests = []
        self.held = set()  # paths answered only when the server stops
        self.release = threading.Event()
        owner = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                owner.requests.append(self.path)
                if self.path in owner.held:
                    owner.release.wait()
                body = owner.documents.get(self.path)
                if body is None:
                    self.send_error(404)
                    return
                content_type = owner.types.get(self.path, "application/rss+xml")
                self.send_response(200)
                self.send_header("Content-Type", content_type)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.base = f"http://127.0.0.1:{self.httpd.server_address[1]}"
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    def stop(self):
        self.release.set()
        self.httpd.shutdown()
        self.httpd.server_close()


# --- the screen -------------------------------------------------------------

class Shot:
    """One screenshot of the whole screen, as RGB pixels."""

    def __init__(self, out_dir, name):
        self.path = os.path.join(out_dir, name + ".png")
        run("import", "-window", "root", self.path)
        ppm = run("convert", self.path, "-depth", "8", "ppm:-").stdout
        header = re.match(rb"P6\s+(\d+)\s+(\d+)\s+(\d+)\s", ppm)
        self.width, self.height = int(header.group(1)), int(header.group(2))
        self.data = ppm[header.end():]

    def pixel(self, x, y):
        i = 3 * (y * self.width + x)
        return tuple(self.data[i:i + 3])

    def region(self, rect):
        """The pixels of (x, y, w, h) in screen coordinates, row by row."""
        x, y, w, h = rect
        return [bytes(self.data[3 * ((y + r) * self.width + x):3 * ((y + r) * self.width + x + w)])
                for r in range(h)]

    def count(self, rect, colour):
        x, y, w, h = rect
        return sum(1 for r in range(h) for c in range(w) if self.pixel(x + c, y + r) == colour)

    def colours(self, rect):
        rows = self.region(rect)
        return {row[i:i + 3] for row in rows for i in range(0, len(row), 3)}

    def text_rows(self, rect):
        """Bands of rows holding dark (text) pixels: one band per line of text."""
        bands, start = [], None
        for r, row in enumerate(self.region(rect)):
            dark = any(max(row[i:i + 3]) < 110 for i in range(0, len(row), 3))
            if dark and start is None:
                start = r
            elif not dark and start is not None:
                bands.append((start, r))
                start = None
        if start is not None:
            bands.append((start, len(self.region(rect))))
        return bands

    def save_crop(self, rect, path):
        x, y, w, h = rect
        run("convert", self.path, "-crop", f"{w}x{h}+{x}+{y}", "+repage", path)


class Screen:
    def __init__(self, out_dir):
        self.out_dir = out_dir
        self.serial = 0

    def shot(self, label):
        self.serial += 1
        return Shot(self.out_dir, f"{self.serial:03d}-{label}")


# --- windows and input ------------------------------------------------------

def windows(title):
    result = run("xdotool", "search", "--onlyvisible", "--name", title, check=False)
    return [int(w) for w in result.stdout.split()]


def window(title, what):
    found = poll(what, lambda: windows(title))
    if len(found) != 1:
        raise StepFailed(f"expected one window titled {title}, found {len(found)}")
    return found[0]


def geometry(wid):
    """Position on the screen and size of a window: (x, y, w, h)."""
    where = ["-root"] if wid == "root" else ["-id", str(wid)]
    info = run("xwininfo", *where).stdout.decode()
    value = lambda key: int(re.search(key + r":\s*(-?\d+)", info).group(1))
    return (value("Absolute upper-left X"), value("Absolute upper-left Y"),
            value("Width"), value("Height"))


def on_screen(wid, rect):
    x, y = geometry(wid)[:2]
    return (x + rect[0], y + rect[1], rect[2], rect[3])


def centre(rect):
    return (rect[0] + rect[2] // 2, rect[1] + rect[3] // 2)


def pointer_location():
    shell = run("xdotool", "getmouselocation", "--shell").stdout.decode()
    return tuple(int(re.search(rf"^{axis}=(-?\d+)$", shell, re.M).group(1)) for axis in "XY")


def pointer_to(x, y):
    # xdotool's --sync waits for the pointer to move, some 15 s where it
    # already is.
    if pointer_location() != (x, y):
        run("xdotool", "mousemove", "--sync", str(x), str(y))


def click(x, y, repeat=1):
    pointer_to(x, y)
    run("xdotool", "click", "--repeat", str(repeat), "--delay", "120", "1")


def drag(x, y, dx, dy):
    """Presses the left button at (x, y), moves by (dx, dy) in steps, releases."""
    pointer_to(x, y)
    run("xdotool", "mousedown", "1")
    time.sleep(0.3)
    steps = 10
    for i in range(1, steps + 1):
        run("xdotool", "mousemove", str(x + dx * i // steps), str(y + dy * i // steps))
        time.sleep(0.05)
    time.sleep(0.3)
    run("xdotool", "mouseup", "1")


def focus(wid):
    run("xdotool", "windowactivate", "--sync", str(wid), check=False)
    run("xdotool", "windowfocus", "--sync", str(wid), check=False)


def type_text(text):
    run("xdotool", "type", "--delay", "30", text)


def key(name):
    run("xdotool", "key", name)


# --- expected files ---------------------------------------------------------

# welcome.htm in the pages folder is the page for this website address.
PAGE_FILE_WEBSITE = "https://www.example.org"


def replaced_in_order(text, replacements):
    """The text with each (old, new) pair replaced once, in order through it."""
    start = 0
    for old, new in replacements:
        at = text.find(old, start)
        if at < 0:
            raise StepFailed(f"the expected page lacks {old!r} after offset {start}")
        text = text[:at] + new + text[at + len(old):]
        start = at + len(new)
    return text


def welcome_page(pages, url, link_text):
    """The expected welcome.htm for the website url, named by link_text."""
    with open(os.path.join(pages, "welcome.htm"), "rb") as f:
        page = f.read()
    page_link_text = PAGE_FILE_WEBSITE.split("://", 1)[1]
    return replaced_in_order(page, [(PAGE_FILE_WEBSITE.encode(), url.encode()),
                                    (page_link_text.encode(), link_text.encode())])


def read(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except FileNotFoundError:
        return None


def difference(actual, expected):
    """Where two page texts first differ, by line."""
    got, want = actual.split(b"\r\n"), expected.split(b"\r\n")
    for number, (a, b) in enumerate(zip(got, want), start=1):
        if a != b:
            return f"line {number} is {a!r}, expected {b!r}"
    return f"{len(got)} CR LF-separated pieces, expected {len(want)}"


def dump(tool, name, *args):
    """The page that ruvo-dump writes with these arguments ("{out}" is its folder)."""
    folder = tempfile.mkdtemp(prefix="rezi-dump-")
    try:
        run(tool, *(folder if a == "{out}" else a for a in args))
        return read(os.path.join(folder, name))
    finally:
        shutil.rmtree(folder, ignore_errors=True)


# --- the run ----------------------------------------------------------------

class Run:
    def __init__(self, options):
        self.options = options
        self.out = options.out
        self.screen = Screen(self.out)
        self.root = tempfile.mkdtemp(prefix="rezi-e2e-")
        self.folder = os.path.join(self.root, "program")
        self.server = None
        self.openbox = None
        self.program = None
        self.program_log = os.path.join(self.out, "program.log")
        self.prompt_title = rf"^Rezi Duveruv ver {re.escape(options.version)}$"

    # -- processes

    def start_window_manager(self):
        env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(self.root, "config"))
        self.openbox = subprocess.Popen(["openbox", "--sm-disable"], env=env,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        poll("openbox to manage the screen",
             lambda: b"window id #" in run("xprop", "-root", "_NET_SUPPORTING_WM_CHECK",
                                           check=False).stdout)

    def start_program(self):
        os.makedirs(self.folder)
        executable = os.path.join(self.folder, os.path.basename(self.options.program))
        shutil.copy2(self.options.program, executable)
        # A home of its own, to see what the program leaves there, and a
        # runtime folder without a session bus.
        self.home = os.path.join(self.root, "home")
        os.makedirs(self.home)
        runtime = os.path.join(self.root, "runtime")
        os.makedirs(runtime, mode=0o700)
        env = {k: v for k, v in os.environ.items()
               if not k.startswith("XDG_") and k != "DBUS_SESSION_BUS_ADDRESS"}
        env.update(QT_QPA_PLATFORM="xcb", HOME=self.home, XDG_RUNTIME_DIR=runtime)
        with open(self.program_log, "wb") as log_file:
            self.program = subprocess.Popen([executable], cwd=self.folder, env=env,
                                            stdout=log_file, stderr=subprocess.STDOUT,
                                            start_new_session=True)

    def stop_all(self):
        if self.program is not None:
            if self.program.poll() is None:
                try:
                    os.killpg(self.program.pid, signal.SIGTERM)
                    self.program.wait(5)
                except (ProcessLookupError, subprocess.TimeoutExpired):
                    pass
            try:
                os.killpg(self.program.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            self.program.wait()
        stop_helpers(self.openbox, self.server, self.root)

    def check_running(self):
        check_running(self.program)

    def check_sandbox_notice(self):
        """As root, and only then, the program said once that the pane has no sandbox."""
        with open(self.program_log, errors="replace") as f:
            said = f.read().count(SANDBOX_NOTICE)
        expected = 1 if os.geteuid() == 0 else 0
        if said != expected:
            raise StepFailed(f"the program said {said} times, not {expected}, that the pane "
                             f"runs without its sandbox (uid {os.geteuid()})")
        log(f"the sandbox notice said {said} time(s) as uid {os.geteuid()}")

    # -- helpers over the main window

    def main_rect(self, rect):
        return on_screen(self.main, rect)

    def main_point(self, point):
        x, y = geometry(self.main)[:2]
        return (x + point[0], y + point[1])

    def settled(self, what, rect, predicate, label):
        """Waits until a screenshot shows the predicate true of a region; keeps the last."""
        last = []

        def probe():
            self.check_running()
            shot = self.screen.shot(label)
            if last:
                os.remove(last.pop().path)
            last.append(shot)
            return shot if predicate(shot, rect) else None
        return poll(what, probe)

    # -- the steps

    def step_start(self):
        self.main = poll("the main window to appear",
                         lambda: self.check_running() or windows(MAIN_TITLE), timeout=60)[0]
        x, y, w, h = geometry(self.main)
        log(f"main window {self.main:#x} at ({x},{y}) size {w}x{h}")
        self.check_sandbox_notice()
        if (w, h) != MAIN_SIZE:
            raise StepFailed(f"main window is {w}x{h}, expected {MAIN_SIZE[0]}x{MAIN_SIZE[1]}")
        screen_w, screen_h = geometry("root")[2:]
        expected = ((screen_w - w) // 2, (screen_h - h) // 2)
        if abs(x - expected[0]) > 1 or abs(y - expected[1]) > 1:
            raise StepFailed(f"main window at ({x},{y}), expected centred at {expected}")

        page = poll("welcome.htm to be written",
                    lambda: read(os.path.join(self.folder, "welcome.htm")))
        # The link text follows the program's own rule, as ruvo-dump gives it.
        link_text = run(self.options.dump, "--link-text", self.options.website).stdout.decode()
        literal = welcome_page(self.options.pages, self.options.website, link_text.rstrip("\n"))
        if page != literal:
            raise StepFailed(f"welcome.htm is not the expected page: {difference(page, literal)}")
        if page != dump(self.options.dump, "welcome.htm", "--welcome", "--out", "{out}"):
            raise StepFailed("welcome.htm differs from what ruvo-dump --welcome writes")
        log("welcome.htm holds the expected 55 lines")

        pane = self.main_rect(PANE)
        shot = self.settled("the pane to show the welcome page", pane,
                            lambda s, r: s.count(r, PAGE_GREEN) > 200 and len(s.colours(r)) > 10,
                            "start-welcome-page")
        self.welcome_pane = shot.region(pane)
        self.vorch_at_rest = shot.region(self.main_rect(VORCH))
        if shot.text_rows(self.main_rect(HEADLINES)):
            raise StepFailed("the headline list is not empty at start")
        log("the pane shows the welcome page")

    def step_load_feed(self):
        list_rect = self.main_rect(HEADLINES)
        feed_url = self.server.base + "/ruvo.xml"
        click(*centre(self.main_rect(TXT_RUVO)))
        key("ctrl+a")
        type_text(feed_url)
        log(f"typed {feed_url} into the URL box; clicking Vorch")
        click(*self.main_point((VORCH[0] + 4, VORCH[1] + 7)))
        poll("the program to ask the server for the feed",
             lambda: "/ruvo.xml" in self.server.requests)
        shot = self.settled("three headlines in the list", list_rect,
                            lambda s, r: len(s.text_rows(r)) == 3, "vorch-headlines")
        rows = shot.text_rows(list_rect)
        log(f"the list shows 3 headlines (text rows {rows})")

        second = (list_rect[0] + 40, list_rect[1] + (rows[1][0] + rows[1][1]) // 2)
        click(*second, repeat=2)
        pointer_to(*self.main_point(BARE_SPOT))
        expected = dump(self.options.dump, "ruvo.htm", "--page", "1", "--out", "{out}", feed_url)
        poll("ruvo.htm to hold the second headline's page",
             lambda: read(os.path.join(self.folder, "ruvo.htm")) == expected)
        if b"Second loopback headline" not in expected:
            raise StepFailed("ruvo-dump's page for item 1 is not the second headline")
        log("ruvo.htm holds the second headline's page")
        pane = self.main_rect(PANE)
        shot = self.settled("the pane to show the headline page", pane,
                            lambda s, r: s.region(r) != self.welcome_pane
                            and s.count(r, PAGE_GREEN) > 200, "headline-page")
        poll("the pane to ask the server for the picture",
             lambda: "/pic.png" in self.server.requests)
        shot = self.settled("the picture in the headline page", pane,
                            lambda s, r: s.count(r, PICTURE) >= PICTURE_SIZE[0] * PICTURE_SIZE[1],
                            "headline-picture")
        log(f"the pane shows the description's picture ({shot.count(pane, PICTURE)} pixels)")
        self.first_feed_list = shot.region(list_rect)
        shot.save_crop(on_screen(self.main, (0, 0) + MAIN_SIZE),
                       os.path.join(self.out, "main-window.png"))
        log("the pane shows the headline page; saved main-window.png")

    def drag_and_check(self, spot, offset, moves, label):
        before = geometry(self.main)[:2]
        start = self.main_point(spot)
        drag(*start, *offset)
        if moves:
            target = (before[0] + offset[0], before[1] + offset[1])
            now = poll(f"the window to move from {before} to {target} after a drag on the {label}",
                       lambda: (lambda p: p if abs(p[0] - target[0]) <= 2
                                and abs(p[1] - target[1]) <= 2 else None)(
                                    geometry(self.main)[:2]), timeout=10)
        else:
            time.sleep(1.0)
            now = geometry(self.main)[:2]
            if now != before:
                raise StepFailed(f"a drag on the {label} moved the window from {before} to {now}")
        self.screen.shot(f"drag-{label.replace(' ', '-')}")
        log(f"drag by {offset} on the {label}: window {before} -> {now}")

    def step_drag(self):
        self.drag_and_check(CAPTION_STRIP_SPOT, (60, 40), True, "caption strip")
        self.drag_and_check(TITLE_SPOT, (-60, -40), True, "title")
        self.drag_and_check(ICON_SPOT, (60, 40), False, "icon")

    def step_hover(self):
        vorch = self.main_rect(VORCH)
        at_rest = lambda s, r: s.count(r, RED) == 0 and s.region(r) == self.vorch_at_rest
        pointer_to(*self.main_point(BARE_SPOT))
        run("xdotool", "mousemove_relative", "--", "1", "1")
        self.settled("Vorch at its rest colour", vorch, at_rest, "hover-rest-before")

        pointer_to(*self.main_point((VORCH[0] + 3, VORCH[1] + 7)))
        run("xdotool", "mousemove_relative", "1", "0")
        shot = self.settled("Vorch to turn red under the pointer", vorch,
                            lambda s, r: s.count(r, RED) >= 10, "hover-vorch-red")
        log(f"Vorch is red under the pointer ({shot.count(vorch, RED)} red pixels)")

        box = centre(self.main_rect(TXT_RUVO))
        for dx in (0, 5, 10, 15):
            pointer_to(box[0] + dx, box[1])
        # Nothing marks the end of a repaint that should not happen: look for a while.
        deadline = time.monotonic() + 1.0
        previous = None
        while True:
            shot = self.screen.shot("hover-url-box")
            if shot.count(vorch, RED) < 10:
                raise StepFailed("Vorch lost its red when the pointer moved over the URL box")
            if previous:
                os.remove(previous.path)
            previous = shot
            if time.monotonic() > deadline:
                break
        log("Vorch stays red while the pointer moves over the URL box")

        pointer_to(*self.main_point(BARE_SPOT))
        run("xdotool", "mousemove_relative", "1", "1")
        self.settled("Vorch back to its rest colour over the bare surface", vorch, at_rest,
                     "hover-bare-rest")
        log("Vorch is back at its rest colour after a move over the bare surface")

    def expect_no_message_for_missing_file(self, form2):
        # Before any feed was added there is no feeds.dat: a first run, not a
        # corrupted file, so the window opens with an empty list and no message.
        if windows(self.prompt_title):
            self.screen.shot("feeds-unexpected-message")
            raise StepFailed("a message box showed for the missing feeds.dat")
        log("no message for the missing feeds.dat")

    def step_subscriptions(self):
        click(*self.main_point((SHOW_FEEDS[0] + 8, SHOW_FEEDS[1] + 6)))
        form2 = window(FEEDS_TITLE, "the subscription window to appear")
        self.expect_no_message_for_missing_file(form2)
        x, y, w, h = geometry(form2)
        mx, my = geometry(self.main)[:2]
        if (w, h) != FEEDS_SIZE:
            raise StepFailed(f"subscription window is {w}x{h}, expected {FEEDS_SIZE}")
        expected = (mx + (MAIN_SIZE[0] - w) // 2, my + (MAIN_SIZE[1] - h) // 2)
        if abs(x - expected[0]) > 2 or abs(y - expected[1]) > 2:
            raise StepFailed(f"subscription window at ({x},{y}), expected centred over the "
                             f"main window at {expected}")
        feed_list = on_screen(form2, FEED_LIST)
        shot = self.screen.shot("feeds-window-empty")
        if shot.text_rows(feed_list):
            raise StepFailed("the subscription list is not empty without feeds.dat")
        log(f"subscription window at ({x},{y}), centred over the main window, list empty")

        label, url = "Loopback Ruvo", self.server.base + "/other.xml"
        click(*centre(on_screen(form2, ADD_LINK)))
        prompt = window(self.prompt_title, "the label prompt")
        focus(prompt)
        self.screen.shot("prompt-label")
        type_text(label)
        key("Return")
        url_prompt = poll("the URL prompt",
                          lambda: [w for w in windows(self.prompt_title) if w != prompt])[0]
        focus(url_prompt)
        self.screen.shot("prompt-url")
        type_text(url)
        key("Return")
        record = f"\r\n\r\n{label}:::::{url}\r\n".encode()
        poll("feeds.dat to hold the new record",
             lambda: read(os.path.join(self.folder, "feeds.dat")) == record)
        log("feeds.dat holds the new record")
        # Back to the pointer: the focus mark that the typed answers brought
        # onto the list goes with a click on the window's bare surface.
        click(*centre(on_screen(form2, FEEDS_BARE)))
        shot = self.settled("the list to show the new feed", feed_list,
                            lambda s, r: len(s.text_rows(r)) == 1, "feeds-window-added")
        row = shot.text_rows(feed_list)[0]

        click(feed_list[0] + 30, feed_list[1] + (row[0] + row[1]) // 2, repeat=2)
        poll("the subscription window to close", lambda: form2 not in windows(FEEDS_TITLE))
        list_rect = self.main_rect(HEADLINES)
        pointer_to(*self.main_point(BARE_SPOT))
        # A pick fetches the picked feed at once.
        poll("the pick to fetch the picked feed", lambda: "/other.xml" in self.server.requests)
        self.settled("the picked feed's two headlines after the pick", list_rect,
                     lambda s, r: len(s.text_rows(r)) == 2, "after-pick")
        log("picked the feed: the window closed and the list shows the picked feed")

        # The main window takes the pointer again once the subscription
        # window has gone: Vorch turns red under it. Until then moves may be
        # dropped, so each look moves the pointer again.
        vorch = self.main_rect(VORCH)
        spot = self.main_point((VORCH[0] + 4, VORCH[1] + 7))
        nudge = [0]

        def red_under_the_pointer(s, r):
            nudge[0] ^= 1
            pointer_to(spot[0] + nudge[0], spot[1])
            return s.count(r, RED) >= 10
        self.settled("Vorch to turn red under the pointer after the pick", vorch,
                     red_under_the_pointer, "after-pick-vorch-red")
        click(*spot)
        poll("the program to fetch the picked feed", lambda: "/other.xml" in self.server.requests)
        self.settled("the picked feed's two headlines", list_rect,
                     lambda s, r: len(s.text_rows(r)) == 2, "picked-feed-headlines")
        log("Vorch fetched the picked URL: the list shows its two headlines")

    def processes_of_the_program(self):
        """The processes that run the program's copy: it, its job helper, a reading child."""
        executable = os.path.join(self.folder, os.path.basename(self.options.program))
        found = []
        for entry in os.listdir("/proc"):
            if entry.isdigit():
                try:
                    if os.readlink(f"/proc/{entry}/exe") == executable:
                        found.append(int(entry))
                except OSError:
                    pass
        return found

    def step_close(self):
        # A feed the server holds back: the load is on its way, with its
        # reading child, when the close label is clicked.
        click(*centre(self.main_rect(TXT_RUVO)))
        key("ctrl+a")
        type_text(self.server.base + "/held.xml")
        click(*self.main_point((VORCH[0] + 4, VORCH[1] + 7)))
        poll("the program to ask the server for the held feed",
             lambda: "/held.xml" in self.server.requests)
        poll("the reading child to run beside the program and its helper",
             lambda: len(self.processes_of_the_program()) >= 3)
        log("the server holds the feed back; the program is loading")
        close = self.main_rect(CLOSE)
        pointer_to(*centre(close))
        run("xdotool", "mousemove_relative", "1", "0")
        self.settled("the close label to turn light grey", close,
                     lambda s, r: s.count(r, LIGHT_GREY) > 20, "close-label-hover")
        click(*centre(close))
        expect_clean_end(self.program)
        self.screen.shot("closed")
        log("the close label ended the program with status 0 during the load")
        poll("the job helper and the reading child to end with the program",
             lambda: not self.processes_of_the_program())
        expect_nothing_left_behind(self.folder, self.home, self.options.program)
        # Nothing the program started outlives it (a session bus it
        # autolaunched would).
        running = processes_with_home(self.home)
        if running:
            raise StepFailed(f"processes the program started still run: {running}")
        log("the program folder holds its three files alone, the home is empty, "
            "and nothing it started still runs")

    def execute(self):
        steps = [
            ("1 start: welcome page written and shown", self.step_start),
            ("2 Vorch lists a loopback feed; a double click shows the second headline",
             self.step_load_feed),
            ("3 drags on the caption strip, the title and the icon", self.step_drag),
            ("4 hover colour of Vorch", self.step_hover),
            ("5 Show Feeds: add a feed, pick it, fetch it", self.step_subscriptions),
            ("6 the close label ends the program during a held load, leaving only its own files",
             self.step_close),
        ]
        self.server = FeedServer()
        self.server.documents["/ruvo.xml"] = rss("Loopback", [
            ("First loopback headline", f"{self.server.base}/story/1",
             "The first story, told briefly.", "Mon, 06 Jan 2025 08:00:00 GMT"),
            ("Second loopback headline", f"{self.server.base}/story/2",
             "The second story: &lt;b&gt;bold&lt;/b&gt; words and more text."
             f"&lt;br&gt;&lt;img src='{self.server.base}/pic.png'&gt;",
             "Tue, 07 Jan 2025 09:30:00 GMT"),
            ("Third loopback headline", f"{self.server.base}/story/3",
             "The third story.", "Wed, 08 Jan 2025 10:45:00 GMT"),
        ])
        self.server.documents["/other.xml"] = rss("Other", [
            ("Other feed alpha", f"{self.server.base}/other/1", "Alpha.",
             "Thu, 09 Jan 2025 11:00:00 GMT"),
            ("Other feed beta", f"{self.server.base}/other/2", "Beta.",
             "Fri, 10 Jan 2025 12:00:00 GMT"),
        ])
        self.server.documents["/held.xml"] = rss("Held", [])
        self.server.held.add("/held.xml")
        self.server.documents["/pic.png"] = png(*PICTURE_SIZE, PICTURE)
        self.server.types["/pic.png"] = "image/png"
        log(f"serving feeds at {self.server.base}")
        self.start_window_manager()
        log("openbox manages the screen")
        self.start_program()
        log(f"started {self.options.program} from {self.folder}")
        return run_steps(steps, self.shot_failure)

    def shot_failure(self):
        try:
            self.screen.shot("failure")
        except StepFailed:
            pass


def private_runtime_folder():
    """A runtime folder of the program's own (mode 0700): its socket for later
    starts meets no program of a test running beside this one."""
    return tempfile.mkdtemp(prefix="rezi-runtime-")


def start_accessible_program(program, folder, home, log_path):
    """A copy of the program in folder, on the X display with its accessibility
    on, its home given, output into log_path, in a session of its own."""
    executable = os.path.join(folder, os.path.basename(program))
    shutil.copy2(program, executable)
    env = {k: v for k, v in os.environ.items() if not k.startswith("XDG_")}
    env.update(QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", HOME=home,
               XDG_RUNTIME_DIR=private_runtime_folder())
    with open(log_path, "wb") as log_file:
        return executable, subprocess.Popen([executable], cwd=folder, env=env, stdout=log_file,
                                            stderr=subprocess.STDOUT, start_new_session=True)


def processes_with_home(home):
    """The command lines of the processes whose environment has this HOME."""
    wanted = b"\0HOME=" + os.fsencode(home) + b"\0"
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{pid}/environ", "rb") as f:
                environ = b"\0" + f.read()
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                command = f.read().replace(b"\0", b" ").decode(errors="replace").strip()
        except OSError:
            continue
        if wanted in environ:
            found.append(f"{pid}: {command}")
    return found


def check_running(program):
    if program.poll() is not None:
        raise StepFailed(f"the program ended with status {program.returncode}")


def kill_group(process):
    """Kills the process's group, if the process still runs, and reaps it."""
    if process is not None and process.poll() is None:
        try:
            os.killpg(process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        process.wait()


def expect_clean_end(program):
    """Waits for the program to end; fails unless it ended with status 0."""
    poll("the program to end", lambda: program.poll() is not None)
    if program.returncode != 0:
        raise StepFailed(f"the program ended with status {program.returncode}, expected 0")


def expect_nothing_left_behind(folder, home, program):
    """Fails unless the program folder holds the program and its files (the
    three and the reading store, its log closed) alone and the home is empty."""
    kept = sorted(os.listdir(folder))
    expected = sorted(["feeds.dat", "reading.db", "ruvo.htm", "welcome.htm",
                       os.path.basename(program)])
    if kept != expected:
        raise StepFailed(f"the program folder holds {kept}, expected {expected}")
    left = sorted(os.path.relpath(os.path.join(d, f), home)
                  for d, _, files in os.walk(home) for f in files)
    if left:
        raise StepFailed(f"the program left files in its home: {left}")


def require_display_and_bus(complaint):
    """Ends the test with the complaint unless it has an X display and a
    session bus."""
    if not os.environ.get("DISPLAY") or not os.environ.get("DBUS_SESSION_BUS_ADDRESS"):
        sys.exit(complaint)


def stop_helpers(openbox, server, root):
    """Ends the window manager and the feed server, and removes the run's folder."""
    if openbox is not None and openbox.poll() is None:
        openbox.terminate()
        try:
            openbox.wait(5)
        except subprocess.TimeoutExpired:
            openbox.kill()
            openbox.wait()
    if server is not None:
        server.stop()
    shutil.rmtree(root, ignore_errors=True)


def run_steps(steps, on_failure=lambda: None):
    """Runs the (title, step) pairs in order up to the first that fails."""
    for title, step in steps:
        log(f"STEP {title}")
        try:
            step()
        except StepFailed as failure:
            log(f"FAILED in step {title}: {failure}")
            on_failure()
            return False
    return True


def program_output(path):
    """The last part of what the program wrote to its log, or "" for none."""
    if not os.path.exists(path):
        return ""
    with open(path, errors="replace") as f:
        return f.read()[-3000:]


def run_session(session, stop, kept_in=None, on_failure=lambda: []):
    """Runs the session's steps, then stops it with stop. On a failure logs
    the lines on_failure gives (asked before the session stops), the last part
    of the program's output and where the screenshots are kept (kept_in).
    Returns the exit status: 0 when every step passed, else 1."""
    notes = []
    try:
        passed = session.execute()
    except StepFailed as failure:
        log(f"FAILED at start: {failure}")
        passed = False
    finally:
        if not passed:
            notes = on_failure()
        # Read before the session stops: stopping may remove the log.
        tail = program_output(session.program_log)
        stop()
    if not passed:
        if os.path.exists(session.program_log):
            tail = program_output(session.program_log)
        for note in notes:
            log(note)
        log(f"program output (last part):\n{tail}")
        if kept_in:
            log(f"screenshots kept in {kept_in}")
        return 1
    log(f"all steps passed; screenshots in {kept_in}" if kept_in else "all steps passed")
    return 0


def run_bus_test(session_class, description, complaint):
    """The exit status of a test of the program on a display and a session
    bus: its session, made of the common options, run to its end."""
    options = argument_parser(description).parse_args()
    require_display_and_bus(complaint)
    session = session_class(options)
    return run_session(session, session.stop)


def argument_parser(description):
    """The options of every test that drives the built program."""
    parser = argparse.ArgumentParser(description=description)
    parser.add_argument("--program", required=True, help="the built rezi-duveruv")
    parser.add_argument("--version", required=True, help="the version the program was built with")
    return parser


def main():
    parser = argument_parser(__doc__)
    parser.add_argument("--dump", required=True, help="the built ruvo-dump")
    parser.add_argument("--out", required=True, help="folder for screenshots and the log")
    parser.add_argument("--website", default="https://www.example.org",
                        help="the DeveloperWebsiteUrl the program was built with")
    parser.add_argument("--pages", required=True, help="the folder of the expected pages")
    options = parser.parse_args()
    if not os.environ.get("DISPLAY"):
        sys.exit("e2e_test.py: no DISPLAY; run it under tests/support/isolated --display")
    shutil.rmtree(options.out, ignore_errors=True)
    os.makedirs(options.out)

    session = Run(options)
    return run_session(session, session.stop_all, kept_in=options.out)


if __name__ == "__main__":
    sys.exit(main())
