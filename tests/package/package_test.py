#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Checks the Debian package and runs the program it installs.

Checks the package with lintian, its menu entry with desktop-file-validate and
its AppStream file with appstreamcli, unpacks it into a temporary folder and
starts the unpacked program there as an unprivileged user with an empty home,
on an Xvfb display of its own with its own session bus. The program must write
its welcome page into that user's data folder and show it, list a feed served
from 127.0.0.1, show a headline's page and add a subscription to the data
folder's feeds.dat, take a second start's feed: address into its one window,
and write nothing anywhere else in the home or in the unpacked tree.

    package_test.py --deb rezi-duveruv_VERSION_ARCH.deb --pages tests/data/pages --out DIR

scripts/package.sh builds the package; scripts/test.sh runs both.

The run on the display is this script again, with --drive, as the user.
"""

import argparse
import hashlib
import os
import shutil
import stat
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import e2e_test as e2e  # noqa: E402  (the end-to-end test's helpers)

UNPRIVILEGED = 65534  # nobody and nogroup: a user who owns nothing on the system
DATA_FOLDER = os.path.join(".local", "share", "rezi-duveruv")
DESKTOP_ID = "org.example.rezi_duveruv"
ICON_SIZES = (16, 24, 32, 48, 64, 128, 256)
SCALABLE_ICON = f"usr/share/icons/hicolor/scalable/apps/{DESKTOP_ID}.svg"
# What the menu entry offers to read: a web browser hands these to the reader.
FEED_TYPES = ("application/rss+xml", "application/atom+xml", "application/rdf+xml",
              "x-scheme-handler/feed")
# welcome.htm in the pages folder is the page for the default website, which
# the package is built with.
SERVER_FEEDS = {
    "/ruvo.xml": [
        ("First packaged headline", "/story/1", "The first story.",
         "Mon, 06 Jan 2025 08:00:00 GMT"),
        ("Second packaged headline", "/story/2", "The second story.",
         "Tue, 07 Jan 2025 09:30:00 GMT"),
        ("Third packaged headline", "/story/3", "The third story.",
         "Wed, 08 Jan 2025 10:45:00 GMT"),
    ],
    "/other.xml": [
        ("Other feed alpha", "/other/1", "Alpha.", "Thu, 09 Jan 2025 11:00:00 GMT"),
    ],
}


class Failed(Exception):
    pass


def log(text):
    print(f"package_test: {text}", flush=True)


def run(*args, **kwargs):
    """Runs a command and gives its result; its output is shown when it fails."""
    result = subprocess.run(args, capture_output=True, text=True, **kwargs)
    if result.returncode != 0:
        raise Failed(f"{' '.join(map(str, args))} failed ({result.returncode}):\n"
                     f"{result.stdout}{result.stderr}")
    return result


# --- the package ------------------------------------------------------------

def check_package(deb):
    result = run("lintian", "--fail-on", "error", deb)
    lines = [line for line in result.stdout.splitlines() if line.strip()]
    log("lintian: no error" + ("; it said:\n  " + "\n  ".join(lines) if lines else ""))


def check_tree(tree, version):
    expected = ["usr/bin/rezi-duveruv", "usr/share/man/man1/rezi-duveruv.1.gz",
                f"usr/share/applications/{DESKTOP_ID}.desktop",
                f"usr/share/metainfo/{DESKTOP_ID}.metainfo.xml"]
    expected += [f"usr/share/icons/hicolor/{n}x{n}/apps/{DESKTOP_ID}.png" for n in ICON_SIZES]
    expected.append(SCALABLE_ICON)
    missing = [path for path in expected if not os.path.isfile(os.path.join(tree, path))]
    if missing:
        raise Failed(f"the package lacks {missing}")
    for size in ICON_SIZES:
        path = os.path.join(tree, f"usr/share/icons/hicolor/{size}x{size}/apps/{DESKTOP_ID}.png")
        with open(path, "rb") as f:
            header = f.read(24)
        if header[:8] != b"\x89PNG\r\n\x1a\n" or (int.from_bytes(header[16:20], "big"),
                                                  int.from_bytes(header[20:24], "big")) != (size, size):
            raise Failed(f"{path} is not a {size}x{size} PNG picture")
    if ElementTree.parse(os.path.join(tree, SCALABLE_ICON)).getroot().tag != \
            "{http://www.w3.org/2000/svg}svg":
        raise Failed(f"{SCALABLE_ICON} is not an SVG picture")
    run("desktop-file-validate", os.path.join(tree, expected[2]))
    check_feed_handler(tree, expected[2])
    run("appstreamcli", "validate", "--no-net", os.path.join(tree, expected[3]))
    with open(os.path.join(tree, expected[3])) as f:
        if f'<release version="{version}"' not in f.read():
            raise Failed(f"the AppStream file names no release {version}")
    log("the package holds the program, its menu entry, AppStream file, icons (the scalable"
        " one too) and manual page;"
        " desktop-file-validate and appstreamcli validate --no-net pass")


def check_feed_handler(tree, entry):
    """The menu entry takes an address and is the desktop's handler for feeds.

    Installed, desktop-file-utils' trigger on the applications folder runs
    update-desktop-database; run here on a copy, its cache must name the entry
    for every feed type."""
    with open(os.path.join(tree, entry)) as f:
        lines = f.read().splitlines()
    if "Exec=rezi-duveruv %u" not in lines:
        raise Failed(f"the menu entry's Exec takes no address: {lines}")
    if f"MimeType={';'.join(FEED_TYPES)};" not in lines:
        raise Failed(f"the menu entry names no feed types: {lines}")
    with tempfile.TemporaryDirectory() as applications:
        shutil.copy(os.path.join(tree, entry), applications)
        run("update-desktop-database", applications)
        with open(os.path.join(applications, "mimeinfo.cache")) as f:
            cache = dict(line.split("=", 1) for line in f.read().splitlines() if "=" in line)
    unhandled = [t for t in FEED_TYPES if f"{DESKTOP_ID}.desktop" not in cache.get(t, "")]
    if unhandled:
        raise Failed(f"the desktop database gives no handler for {unhandled}")
    log(f"the menu entry takes an address and is the handler for {', '.join(FEED_TYPES)}")


def snapshot(folder):
    """Every entry under the folder: its kind, mode, owner and, for a file, its bytes' digest."""
    entries = {}
    for directory, folders, files in os.walk(folder):
        for name in folders + files:
            path = os.path.join(directory, name)
            info = os.lstat(path)
            digest = None
            if stat.S_ISREG(info.st_mode):
                with open(path, "rb") as f:
                    digest = hashlib.sha256(f.read()).hexdigest()
            entries[os.path.relpath(path, folder)] = (stat.filemode(info.st_mode), info.st_uid,
                                                      digest)
    return entries


def check_unchanged(what, before, after):
    changed = sorted(path for path in set(before) | set(after) if before.get(path) != after.get(path))
    if changed:
        raise Failed(f"the program changed {what}: {changed}")


def check_home(home, before):
    after = snapshot(home)
    folder_parts = [os.path.join(*DATA_FOLDER.split(os.sep)[:n]) for n in range(1, 4)]
    files = [os.path.join(DATA_FOLDER, name)
             for name in ("feeds.dat", "reading.db", "ruvo.htm", "welcome.htm")]
    written = sorted(path for path in after if path not in before)
    if written != sorted(folder_parts + files) or any(before[p] != after.get(p) for p in before):
        raise Failed(f"the home holds {sorted(after)}, expected its data folder with "
                     "feeds.dat, reading.db, ruvo.htm and welcome.htm alone")
    mode = after[DATA_FOLDER][0]
    if mode != "drwx------":
        raise Failed(f"the data folder has mode {mode}, expected drwx------")
    log(f"the home holds {DATA_FOLDER} ({mode}) with its own files alone")


def test(options):
    deb = os.path.abspath(options.deb)
    if not options.version:
        options.version = run("dpkg-deb", "-f", deb, "Version").stdout.strip().rsplit("-", 1)[0]
    check_package(deb)
    work = tempfile.mkdtemp(prefix="rezi-package-")
    try:
        os.chmod(work, 0o755)
        tree, home, scratch = (os.path.join(work, name) for name in ("tree", "home", "scratch"))
        run("dpkg-deb", "-x", deb, tree)
        check_tree(tree, options.version)
        os.makedirs(home)
        os.makedirs(scratch)
        as_user = {}
        if os.geteuid() == 0:
            for folder in (home, scratch):
                os.chown(folder, UNPRIVILEGED, UNPRIVILEGED)
            as_user = {"user": UNPRIVILEGED, "group": UNPRIVILEGED, "extra_groups": []}
        os.chmod(home, 0o700)
        home_before, tree_before = snapshot(home), snapshot(tree)

        out = os.path.join(scratch, "out")
        # The system's own programs: the user may not reach the caller's.
        env = {"PATH": "/usr/local/bin:/usr/bin:/bin", "LANG": "C.UTF-8",
               "HOME": os.path.join(scratch, "home"), "PYTHONDONTWRITEBYTECODE": "1"}
        command = [
            "xvfb-run", "-a", "-s", "-screen 0 1280x1024x24",
            "dbus-run-session", "--", "python3", os.path.abspath(__file__), "--drive",
            "--program", os.path.join(tree, "usr/bin/rezi-duveruv"), "--home", home,
            "--version", options.version, "--pages", os.path.abspath(options.pages), "--out", out]
        log(f"starting the unpacked program as uid {as_user.get('user', os.geteuid())}")
        try:
            driven = subprocess.run(command, env=env, timeout=600, **as_user).returncode
        finally:
            shutil.rmtree(options.out, ignore_errors=True)
            if os.path.isdir(out):
                shutil.copytree(out, options.out)
        if driven != 0:
            raise Failed(f"the run on the display failed; its screenshots are in {options.out}")
        check_home(home, home_before)
        check_unchanged("the unpacked tree", tree_before, snapshot(tree))
        log("nothing else in the unpacked tree changed")
    finally:
        shutil.rmtree(work, ignore_errors=True)


# --- the run on the display -------------------------------------------------

class PackagedRun(e2e.Run):
    """The end-to-end run's steps for the unpacked program and its data folder."""

    def __init__(self, options):
        super().__init__(options)
        self.home = options.home
        self.folder = os.path.join(options.home, DATA_FOLDER)

    def program_environment(self):
        keep = ("PATH", "DISPLAY", "XAUTHORITY", "DBUS_SESSION_BUS_ADDRESS", "LANG")
        env = {k: v for k, v in os.environ.items() if k in keep}
        # A runtime folder of its own: the program's socket for later starts
        # meets no other run's.
        runtime = os.path.join(os.path.dirname(os.path.abspath(self.options.out)), "runtime")
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        env.update(HOME=self.home, XDG_RUNTIME_DIR=runtime, QT_QPA_PLATFORM="xcb",
                   QTWEBENGINE_CHROMIUM_FLAGS="--disable-gpu --disable-background-networking"
                                              " --no-first-run")
        return env

    def start_program(self):
        with open(self.program_log, "wb") as log_file:
            self.program = subprocess.Popen([self.options.program], cwd="/",
                                            env=self.program_environment(),
                                            stdout=log_file, stderr=subprocess.STDOUT,
                                            start_new_session=True)

    def step_second_start(self):
        """A feed: link handed over as a browser does: the second start ends
        with status 0 and the running window lists the feed it carried."""
        asked = self.server.requests.count("/other.xml")
        second = subprocess.run([self.options.program, "feed:" + self.server.base + "/other.xml"],
                                cwd="/", env=self.program_environment(), capture_output=True,
                                timeout=e2e.WAIT * 3)
        if second.returncode != 0:
            raise e2e.StepFailed(f"the second start ended with status {second.returncode}: "
                                 f"{second.stderr.decode(errors='replace')}")
        e2e.poll("the window to ask for the handed feed",
                 lambda: self.server.requests.count("/other.xml") > asked)
        self.settled("the list to show the handed feed's headline", self.main_rect(e2e.HEADLINES),
                     lambda s, r: len(s.text_rows(r)) == 1, "handed-over")
        if self.program.poll() is not None or e2e.windows(e2e.MAIN_TITLE) != [self.main]:
            raise e2e.StepFailed("the second start did not leave the first window alone on screen")
        e2e.log("a second start with a feed: address ended with status 0; the window lists it")

    def step_start(self):
        self.main = e2e.poll("the main window to appear",
                             lambda: self.check_running() or e2e.windows(e2e.MAIN_TITLE),
                             timeout=60)[0]
        self.check_sandbox_notice()
        with open(os.path.join(self.options.pages, "welcome.htm"), "rb") as f:
            expected = f.read()
        page = e2e.poll("welcome.htm in the data folder",
                        lambda: e2e.read(os.path.join(self.folder, "welcome.htm")))
        if page != expected:
            raise e2e.StepFailed(f"welcome.htm is not the expected page: "
                                 f"{e2e.difference(page, expected)}")
        self.settled("the pane to show the welcome page", self.main_rect(e2e.PANE),
                     lambda s, r: s.count(r, e2e.PAGE_GREEN) > 200 and len(s.colours(r)) > 10,
                     "welcome-page")
        e2e.log("welcome.htm is in the data folder and the pane shows it")

    def step_load_feed(self):
        list_rect = self.main_rect(e2e.HEADLINES)
        e2e.click(*e2e.centre(self.main_rect(e2e.TXT_RUVO)))
        e2e.key("ctrl+a")
        e2e.type_text(self.server.base + "/ruvo.xml")
        e2e.click(*self.main_point((e2e.VORCH[0] + 4, e2e.VORCH[1] + 7)))
        e2e.poll("the program to ask for the feed", lambda: "/ruvo.xml" in self.server.requests)
        shot = self.settled("three headlines in the list", list_rect,
                            lambda s, r: len(s.text_rows(r)) == 3, "headlines")
        row = shot.text_rows(list_rect)[1]
        e2e.click(list_rect[0] + 40, list_rect[1] + (row[0] + row[1]) // 2, repeat=2)
        e2e.poll("ruvo.htm in the data folder to hold the second headline",
                 lambda: b"Second packaged headline"
                 in (e2e.read(os.path.join(self.folder, "ruvo.htm")) or b""))
        e2e.log("the feed from 127.0.0.1 is listed; ruvo.htm holds the second headline")

    def step_subscribe(self):
        e2e.click(*self.main_point((e2e.SHOW_FEEDS[0] + 8, e2e.SHOW_FEEDS[1] + 6)))
        form2 = e2e.window(e2e.FEEDS_TITLE, "the subscription window to appear")
        label, url = "Packaged Ruvo", self.server.base + "/other.xml"
        e2e.click(*e2e.centre(e2e.on_screen(form2, e2e.ADD_LINK)))
        prompt = e2e.window(self.prompt_title, "the label prompt")
        e2e.focus(prompt)
        e2e.type_text(label)
        e2e.key("Return")
        url_prompt = e2e.poll("the URL prompt", lambda: [
            w for w in e2e.windows(self.prompt_title) if w != prompt])[0]
        e2e.focus(url_prompt)
        e2e.type_text(url)
        e2e.key("Return")
        record = f"\r\n\r\n{label}:::::{url}\r\n".encode()
        e2e.poll("the data folder's feeds.dat to hold the new record",
                 lambda: e2e.read(os.path.join(self.folder, "feeds.dat")) == record)
        feed_list = e2e.on_screen(form2, e2e.FEED_LIST)
        # Back to the pointer: the focus mark that the typed answers brought
        # onto the list goes with a click on the window's bare surface.
        e2e.click(*e2e.centre(e2e.on_screen(form2, e2e.FEEDS_BARE)))
        shot = self.settled("the list to show the new feed", feed_list,
                            lambda s, r: len(s.text_rows(r)) == 1, "feed-added")
        row = shot.text_rows(feed_list)[0]
        e2e.click(feed_list[0] + 30, feed_list[1] + (row[0] + row[1]) // 2, repeat=2)
        e2e.poll("the subscription window to close",
                 lambda: form2 not in e2e.windows(e2e.FEEDS_TITLE))
        e2e.log("feeds.dat in the data folder holds the new subscription")

    def step_close(self):
        e2e.click(*e2e.centre(self.main_rect(e2e.CLOSE)))
        e2e.expect_clean_end(self.program)
        e2e.log("the close label ended the program with status 0")

    def execute(self):
        self.server = e2e.FeedServer()
        for path, items in SERVER_FEEDS.items():
            self.server.documents[path] = e2e.rss("Packaged", [
                (title, self.server.base + link, text, date) for title, link, text, date in items])
        self.start_window_manager()
        self.start_program()
        return e2e.run_steps([
            ("1 start: the welcome page in the data folder, shown", self.step_start),
            ("2 a feed from 127.0.0.1, a headline's page", self.step_load_feed),
            ("3 a subscription added to the data folder's feeds.dat", self.step_subscribe),
            ("4 a second start hands its feed: address to the window", self.step_second_start),
            ("5 the close label ends the program", self.step_close),
        ], self.shot_failure)


def drive(options):
    os.makedirs(options.out)
    session = PackagedRun(options)
    try:
        passed = session.execute()
    finally:
        session.stop_all()
    if not passed:
        e2e.log(f"program output (last part):\n{e2e.program_output(session.program_log)}")
        return 1
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--deb", help="the package to check")
    parser.add_argument("--version", help="the project's version (default: the package's)")
    parser.add_argument("--pages", required=True, help="the folder of the expected pages")
    parser.add_argument("--out", required=True, help="folder for the screenshots and the log")
    parser.add_argument("--drive", action="store_true", help=argparse.SUPPRESS)
    parser.add_argument("--program", help=argparse.SUPPRESS)
    parser.add_argument("--home", help=argparse.SUPPRESS)
    options = parser.parse_args()
    if options.drive:
        return drive(options)
    if not options.deb:
        parser.error("--deb is required")
    try:
        test(options)
    except Failed as failure:
        log(f"FAILED: {failure}")
        return 1
    log("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
