#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Fails when a core library links Qt.

Reads the manifest the build writes (tests/layering/CMakeLists.txt): for each
core library its include folders, every library it links directly or through
others and its archive; then the programs built on core libraries alone. A Qt
header in a core library's file fails to compile, since it has none of Qt's
include folders; what the compiler cannot see is checked here:

- the libraries it links and its include folders for Qt;
- its archive for references to Qt symbols (nm);
- each program for a Qt library it needs at run time (readelf);
- with --source, that the pages never reach the push parser and the feeds
  never reach the sanitizer through their includes, directly or through
  other headers of the project.
"""

import argparse
import os
import re
import subprocess
import sys

QT_LINK = re.compile(r"Qt[56]?::|(^|[/ ])libQt|(^|[/ ])Qt[56][A-Z]")
QT_FOLDER = re.compile(r"(^|/)(qt[56]?|Qt[A-Z][A-Za-z0-9]*)(/|$)", re.IGNORECASE)
PROJECT_INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.MULTILINE)
# Per folder, the headers none of its files may reach.
FORBIDDEN_INCLUDES = {"pages": ["feeds/pushparser.h"], "feeds": ["pages/sanitizer.h"]}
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


def reached_headers(source, path, cache):
    """The project headers the file at path includes, directly or through others."""
    if path in cache:
        return cache[path]
    cache[path] = set()
    reached = set()
    try:
        with open(os.path.join(source, path), encoding="utf-8", errors="replace") as f:
            included = PROJECT_INCLUDE.findall(f.read())
    except FileNotFoundError:
        return reached
    for header in included:
        reached.add(header)
        reached |= reached_headers(source, header, cache)
    cache[path] = reached
    return reached


def check_includes(source):
    problems = []
    cache = {}
    for folder, forbidden in FORBIDDEN_INCLUDES.items():
        for name in sorted(os.listdir(os.path.join(source, folder))):
            if not name.endswith((".h", ".cpp")):
                continue
            path = f"{folder}/{name}"
            for header in forbidden:
                if header in reached_headers(source, path, cache):
                    problems.append(f"{path} includes {header}")
    return problems


def check_library(library, qt_dirs, nm):
    name = library["name"]
    problems = []
    for link in library.get("links", []):
        if QT_LINK.search(link):
            problems.append(f"{name}: links {link}")
    for folder in library.get("include_dirs", []):
        if QT_FOLDER.search(folder) or folder in qt_dirs:
            problems.append(f"{name}: compiles with the Qt include folder {folder}")
    if nm:
        archive = library["archive"][0]
        symbols, error = undefined_symbols(nm, archive)
        if symbols is None:
            problems.append(f"{name}: cannot list the symbols of {archive}: {error}")
        else:
            problems += [f"{name}: {os.path.basename(archive)} refers to {s.strip()}"
                         for s in symbols if QT_SYMBOL.search(s)]
    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--manifest", required=True)
    parser.add_argument("--nm", default="")
    parser.add_argument("--readelf", default="")
    parser.add_argument("--source", default="", help="the source folder, for the include rules")
    options = parser.parse_args()

    qt_dirs, libraries, programs = read_manifest(options.manifest)

    problems = []
    if not libraries:
        problems.append("the manifest names no core library")
    for library in libraries:
        problems += check_library(library, qt_dirs, options.nm)
    if options.source:
        problems += check_includes(options.source)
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
        f"{names} and {len(programs)} programs link no Qt"]))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
