#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Fails when a core library includes a Qt header or links Qt.

Reads the manifest the build writes (tests/layering/CMakeLists.txt): for each
core library its sources, include folders, every library it links directly or
through others, its moc/uic/rcc settings and its archive; then the programs
built on core libraries alone. It checks

- every file of the library (its sources and, followed through quoted and
  project includes, every project header they reach) for an include of a Qt
  header, by name and, where the build knows Qt's include folders, by where
  the name resolves;
- the libraries it links and its include folders for Qt;
- that moc, uic and rcc are off for it;
- its archive for references to Qt symbols (nm);
- each program for a Qt library it needs at run time (readelf).
"""

import argparse
import os
import re
import subprocess
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
# <QString>, <QtCore>, <QtCore/qstring.h>, <qt6/QtCore/QString>
QT_HEADER_NAME = re.compile(r"^(Q[A-Za-z0-9_]*|(.*/)?(qt[56]|Qt[A-Za-z0-9_]*)/.*)$")
QT_LINK = re.compile(r"Qt[56]?::|(^|[/ ])libQt|(^|[/ ])Qt[56][A-Z]")
QT_FOLDER = re.compile(r"(^|/)(qt[56]?|Qt[A-Z][A-Za-z0-9]*)(/|$)", re.IGNORECASE)
QT_SYMBOL = re.compile(r"\bQ[A-Z][A-Za-z0-9_]*::|\bQt::|\bqt_[a-z]|\bq(Debug|Warning|Free|Malloc)\b")


def read_manifest(path):
    """The Qt include folders, the libraries (each a dict) and the programs."""
    qt_dirs, libraries, programs = [], [], []
    with open(path, encoding="utf-8") as f:
        for line in f:
            key, _, value = line.rstrip("\n").partition(" ")
            items = [v for v in value.split(";") if v]
            if key == "qt_include_dirs":
                qt_dirs = items
            elif key == "library":
                libraries.append({"name": value})
            elif key == "program":
                programs.append(value)
            elif libraries:
                libraries[-1][key] = items
            else:
                raise SystemExit(f"{path}: unexpected line {line!r}")
    return qt_dirs, libraries, programs


def qt_header_folders(qt_dirs):
    """Qt's include folders with the module folders (QtCore, QtGui, ...) under them."""
    folders = []
    for d in qt_dirs:
        if not os.path.isdir(d):
            continue
        folders.append(d)
        for entry in sorted(os.listdir(d)):
            if entry.startswith("Qt") and os.path.isdir(os.path.join(d, entry)):
                folders.append(os.path.join(d, entry))
    return folders


def is_qt_header(name, qt_folders):
    if QT_HEADER_NAME.match(name):
        return True
    return any(os.path.isfile(os.path.join(d, name)) for d in qt_folders)


def resolve(name, quoted, including_file, project_dirs):
    """The project file the include names, or None for a header from outside."""
    candidates = [os.path.dirname(including_file)] if quoted else []
    for d in candidates + project_dirs:
        path = os.path.normpath(os.path.join(d, name))
        if os.path.isfile(path):
            return path
    return None


def scan_includes(library, qt_folders, project_roots):
    """Problems found in the library's files, and the number of files read."""
    source_dir = library["source_dir"][0]
    project_dirs = [d for d in library.get("include_dirs", [])
                    if any(os.path.commonpath([d, root]) == root for root in project_roots)]
    pending = [os.path.normpath(os.path.join(source_dir, s))
               for s in library.get("sources", [])]
    seen, problems = set(), []
    while pending:
        path = pending.pop()
        if path in seen:
            continue
        seen.add(path)
        with open(path, encoding="utf-8", errors="replace") as f:
            for number, line in enumerate(f, start=1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                quoted, name = match.group(1) == '"', match.group(2)
                found = resolve(name, quoted, path, project_dirs)
                if found:
                    pending.append(found)
                elif is_qt_header(name, qt_folders):
                    problems.append(f"{path}:{number}: includes the Qt header {name}")
    return problems, len(seen)


def undefined_symbols(nm, archive):
    result = subprocess.run([nm, "-C", "--undefined-only", archive],
                            capture_output=True, text=True, check=False)
    if result.returncode != 0:
        return None, result.stderr.strip()
    return result.stdout.splitlines(), ""


def needed_libraries(readelf, program):
    result = subprocess.run([readelf, "-d", program], capture_output=True, text=True, check=False)
    if result.returncode != 0:
        return None, result.stderr.strip()
    return re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", result.stdout), ""


def check_library(library, qt_folders, project_roots, nm):
    name = library["name"]
    problems = []
    if not library.get("sources"):
        problems.append(f"{name}: the manifest lists no sources")
    for setting in ("automoc", "autouic", "autorcc"):
        if library.get(setting) != ["0"]:
            problems.append(f"{name}: {setting.upper()} is on")
    for link in library.get("links", []):
        if QT_LINK.search(link):
            problems.append(f"{name}: links {link}")
    for folder in library.get("include_dirs", []):
        if QT_FOLDER.search(folder) or folder in qt_folders:
            problems.append(f"{name}: compiles with the Qt include folder {folder}")
    found, files = scan_includes(library, qt_folders, project_roots)
    problems += [f"{name}: {p}" for p in found]
    if nm:
        archive = library["archive"][0]
        symbols, error = undefined_symbols(nm, archive)
        if symbols is None:
            problems.append(f"{name}: cannot list the symbols of {archive}: {error}")
        else:
            problems += [f"{name}: {os.path.basename(archive)} refers to {s.strip()}"
                         for s in symbols if QT_SYMBOL.search(s)]
    return problems, files


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--manifest", required=True)
    parser.add_argument("--source-root", required=True)
    parser.add_argument("--build-root", required=True)
    parser.add_argument("--nm", default="")
    parser.add_argument("--readelf", default="")
    options = parser.parse_args()

    qt_dirs, libraries, programs = read_manifest(options.manifest)
    qt_folders = qt_header_folders(qt_dirs)
    project_roots = [os.path.abspath(options.source_root), os.path.abspath(options.build_root)]

    problems, files = [], 0
    if not libraries:
        problems.append("the manifest names no core library")
    for library in libraries:
        found, count = check_library(library, qt_folders, project_roots, options.nm)
        problems += found
        files += count
    if options.readelf:
        for program in programs:
            needed, error = needed_libraries(options.readelf, program)
            if needed is None:
                problems.append(f"cannot read {program}: {error}")
                continue
            problems += [f"{os.path.basename(program)} needs {n}" for n in needed
                         if n.startswith("libQt")]
    else:
        print("no readelf: the programs' run-time libraries are not checked")

    names = ", ".join(lib["name"] for lib in libraries)
    print("\n".join(problems + [
        f"FAILED: {len(problems)} problem(s) in the core libraries ({names})" if problems else
        f"{files} files of {names} and {len(programs)} programs hold and link no Qt"]))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
