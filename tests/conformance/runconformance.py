#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Runs ruvo-dump over every file of CORPUS/feeds, writes each JSON result to
OUT/<file name>.json and compares OUT with CORPUS/expected through
CORPUS/check.py.

Usage: runconformance.py RUVO_DUMP CORPUS OUT
Exit status 77 (skipped) when the corpus is absent.
"""
import json
import os
import shutil
import subprocess
import sys

SKIPPED = 77
PER_FILE_TIMEOUT_SECONDS = 60


def main(argv):
    if len(argv) != 4:
        sys.stderr.write(__doc__)
        return 2
    dump, corpus, out = argv[1:]
    feeds = os.path.join(corpus, "feeds")
    if not os.path.isdir(feeds):
        print("skipped: no feed corpus at %s" % feeds)
        return SKIPPED
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    problems = []
    for name in sorted(os.listdir(feeds)):
        path = os.path.abspath(os.path.join(feeds, name))
        try:
            run = subprocess.run([dump, path], capture_output=True,
                                 timeout=PER_FILE_TIMEOUT_SECONDS)
        except subprocess.TimeoutExpired:
            problems.append("%s: no result within %d s" % (name, PER_FILE_TIMEOUT_SECONDS))
            continue
        if run.returncode != 0:
            problems.append("%s: ruvo-dump exited with %d: %s"
                            % (name, run.returncode, run.stderr.decode("utf-8", "replace")))
        try:
            json.loads(run.stdout.decode("utf-8"))
        except ValueError as error:
            problems.append("%s: output is not JSON in UTF-8 (%s)" % (name, error))
        with open(os.path.join(out, name + ".json"), "wb") as result:
            result.write(run.stdout)
    for problem in problems:
        print("PROBLEM " + problem)
    check = subprocess.run([sys.executable, os.path.join(corpus, "check.py"),
                            os.path.join(corpus, "expected"), out])
    return 1 if problems or check.returncode != 0 else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
