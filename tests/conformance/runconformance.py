#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Runs ruvo-dump over every file of CORPUS/feeds, writes each JSON result to
OUT/<file name>.json and compares OUT with CORPUS/expected through
CORPUS/check.py; then, strictly, with the wider rule (RSS 1.0 and Atom list,
another root is a failure) that CORPUS/oracle.py --formats all gives, written
to OUT-wide/. Both comparisons take feeds as sites publish them
(--as-published): the reader lists items without a title, resolves relative
links and reads past the publisher errors other readers read past.

The oracle gives an Atom text of type "xhtml" as its text content, where the
reader gives the markup inside its div: OUT holds such a field as the text
of that markup, with white space at its ends removed (the raw result stays
in OUT/<file name>.raw).

Usage: runconformance.py RUVO_DUMP CORPUS OUT
Exit status 77 (skipped) when the corpus is absent.
"""
import html.parser
import json
import os
import shutil
import subprocess
import sys

SKIPPED = 77
PER_FILE_TIMEOUT_SECONDS = 60


ATOM_NS = "http://www.w3.org/2005/Atom"
WS = " \t\r\n"


class TextOfMarkup(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.parts = []

    def handle_data(self, data):
        self.parts.append(data)


def text_of_markup(markup):
    parser = TextOfMarkup()
    parser.feed(markup)
    parser.close()
    return "".join(parser.parts).strip(WS)


def xhtml_fields(oracle, path):
    """[(title is xhtml, description is xhtml)] for each entry of an Atom
    feed, in order; [] for any other document."""
    with open(path, "rb") as f:
        parsed = oracle.parse(f.read())
    root = parsed.root
    if root is None or root.uri != ATOM_NS or root.local != "feed":
        return []

    def first(entry, *names):
        for name in names:
            for child in entry.children:
                if isinstance(child, oracle.Elem) and child.uri == ATOM_NS and \
                        child.local == name:
                    return child
        return None

    def is_xhtml(elem):
        return elem is not None and elem.attrs.get("type", "").strip(WS) == "xhtml"

    fields = []
    for entry in root.children:
        if isinstance(entry, oracle.Elem) and entry.uri == ATOM_NS and entry.local == "entry":
            summary = first(entry, "summary")
            fields.append((is_xhtml(first(entry, "title")),
                           is_xhtml(summary if summary is not None else first(entry, "content"))))
    return fields


def as_text_where_xhtml(result, fields):
    for item, (title, description) in zip(result.get("items", []), fields):
        if title and item.get("title") is not None:
            item["title"] = text_of_markup(item["title"])
        if description and item.get("description") is not None:
            item["description"] = text_of_markup(item["description"])
    return result


def main(argv):
    if len(argv) != 4:
        sys.stderr.write(__doc__)
        return 2
    dump, corpus, out = argv[1:]
    feeds = os.path.join(corpus, "feeds")
    if not os.path.isdir(feeds):
        print("skipped: no feed corpus at %s" % feeds)
        return SKIPPED
    sys.dont_write_bytecode = True  # the corpus is read, never written
    sys.path.insert(0, corpus)
    import oracle  # noqa: E402  (the corpus's own, read in place)
    wide = out.rstrip("/") + "-wide"
    for folder in (out, wide):
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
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
        with open(os.path.join(out, name + ".raw"), "wb") as result:
            result.write(run.stdout)
        try:
            got = json.loads(run.stdout.decode("utf-8"))
        except ValueError as error:
            problems.append("%s: output is not JSON in UTF-8 (%s)" % (name, error))
            continue
        got = as_text_where_xhtml(got, xhtml_fields(oracle, path))
        with open(os.path.join(out, name + ".json"), "w", encoding="utf-8") as result:
            json.dump(got, result, ensure_ascii=False)
    for problem in problems:
        print("PROBLEM " + problem)
    check = subprocess.run([sys.executable, os.path.join(corpus, "check.py"),
                            os.path.join(corpus, "expected"), out, "--as-published"])
    print("against the wider rule alone:", flush=True)
    subprocess.run([sys.executable, os.path.join(corpus, "oracle.py"), "--formats", "all",
                    "--all", feeds, wide], check=True)
    strict = subprocess.run([sys.executable, os.path.join(corpus, "check.py"), wide, out,
                             "--as-published"])
    return 1 if problems or check.returncode != 0 or strict.returncode != 0 else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
