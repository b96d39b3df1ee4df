#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Checks ruvo-dump's output and exit status on the project's own feeds.

Usage: testruvodump.py RUVO_DUMP DATA_DIR
"""
import json
import os
import subprocess
import sys
import tempfile

failures = []


def run(dump, *args, stdin=b""):
    return subprocess.run([dump, *args], input=stdin, capture_output=True, timeout=60)


def expect(condition, what):
    if not condition:
        failures.append(what)


def dump_json(dump, source):
    result = run(dump, source)
    expect(result.returncode == 0, "%r: exit status %d" % (source, result.returncode))
    try:
        return json.loads(result.stdout.decode("utf-8"))
    except ValueError as error:
        failures.append("%r: not JSON in UTF-8: %s %r" % (source, error, result.stdout[:200]))
        return {}


def main(argv):
    dump, data = argv[1], argv[2]
    feed = lambda name: os.path.join(data, name)

    got = dump_json(dump, feed("json-escapes.xml"))
    expect(got == {
        "wellformed": True,
        "items": [
            {"title": "\"Quoted\" \\back\\slash\ttab\rcr\U0001F600\u2028\x7f",
             "link": "http://127.0.0.1/a?b=1&c=2", "description": None,
             "date": "Tue, 22 Dec 2026 08:00:00 GMT"},
            {"title": "No link", "link": None, "description": "<p>Some <b>markup</b></p>",
             "date": "Not Available in Ruvo"},
        ],
        "failure": None,
    }, "json-escapes.xml gave %r" % got)

    got = dump_json(dump, feed("missing-title.xml"))
    expect(got.get("wellformed") is True
           and [item["title"] for item in got.get("items", [])]
           == ["Kept one", "no title", "Never listed"]
           and got.get("failure") is None,
           "missing-title.xml gave %r" % got)

    got = dump_json(dump, feed("title-too-large.xml"))
    expect(got.get("wellformed") is True and len(got.get("items", [])) == 1
           and got.get("failure") == "The title of an item is larger than 16 MiB",
           "title-too-large.xml gave %r" % {**got, "items": len(got.get("items", []))})

    # Feeds as sites publish them: every item listed, links resolved, enclosures carried.
    here = "file://" + os.path.abspath(data)
    for name, items in (
            ("podcast.xml", [
                {"title": "Episode 2 \u2013 tracks", "link": None, "description": None,
                 "date": "Not Available in Ruvo",
                 "enclosures": [{"url": "http://127.0.0.1/podcast/2.mp3?utm_source=feed"
                                        "&utm_medium=rss", "type": "audio/mpeg",
                                 "length": "2048"}]},
                {"title": "Episode 1", "link": None, "description": None,
                 "date": "Not Available in Ruvo",
                 "enclosures": [{"url": here + "/media/1.ogg", "type": "audio/ogg",
                                 "length": "1024"}]}]),
            ("relative-links.xml", [
                {"title": "First post", "link": "http://127.0.0.1/blog/2026/first-post.html",
                 "description": "<img src=\"pic.png\" alt=\"a picture\">",
                 "date": "2026-12-20T10:00:00Z"},
                {"title": "An entry without a title, whose text names it \u2014 in its"
                          " first eighty characters\u2026",
                 "link": "http://127.0.0.1/about",
                 "description": "<p>An entry without a title, whose text&nbsp;names it &mdash;"
                                " in its first eighty characters or so, cut at a word.</p>",
                 "date": "2026-12-21T10:00:00Z"}]),
            ("video-atom.xml", [
                {"title": "A video", "link": "http://127.0.0.1/watch?v=1", "description": None,
                 "date": "2026-12-22T08:00:00+00:00",
                 "enclosures": [{"url": "http://127.0.0.1/1.mp4", "type": "video/mp4",
                                 "length": "9"},
                                {"url": "http://127.0.0.1/v/1",
                                 "type": "application/x-shockwave-flash", "length": "77"}]}])):
        got = dump_json(dump, feed(name))
        expect(got == {"wellformed": True, "items": items, "failure": None},
               "%s gave %r" % (name, got))

    with tempfile.TemporaryDirectory() as folder:
        # Without a link or description the page falls back on what the item has.
        for name, position, shown in (("podcast.xml", "0", b"href = 'http://127.0.0.1/podcast/2'"),
                                      ("podcast.xml", "1", b"media/1.ogg'"),
                                      ("video-atom.xml", "0", b"What the video shows")):
            result = run(dump, "--page", position, "--out", folder, feed(name))
            page = os.path.join(folder, "ruvo.htm")
            expect(result.returncode == 0 and os.path.isfile(page)
                   and shown in open(page, "rb").read(),
                   "--page %s of %s gave %r" % (position, name, result))

        broken = os.path.join(folder, "broken.xml")
        with open(broken, "wb") as f:
            f.write(b"<rss><channel>\n</rss>")
        got = dump_json(dump, broken)
        expect(got.get("wellformed") is False and got.get("items") == []
               and got.get("failure", "").startswith(
                   "The feed is not well-formed XML: the end tag </rss> at line 2 ")
               and ". Source: " + broken + ". Only the feed's publisher can correct that."
               " (libxml2: " in got.get("failure", ""),
               "broken.xml gave %r" % got)

        # Bytes that are not UTF-8 reach the output only through the failure text.
        got = dump_json(dump, os.fsdecode(os.path.join(os.fsencode(folder), b"\xff\xfe.xml")))
        expect(got.get("wellformed") is False and "\ufffd\ufffd.xml" in got.get("failure", ""),
               "a path with invalid UTF-8 gave %r" % got)

        result = run(dump, "--count", feed("three-items.xml"))
        expect((result.returncode, result.stdout) == (0, b"3\n"), "--count gave %r" % (result,))
        result = run(dump, "--count", feed("title-too-large.xml"))
        expect(result.returncode == 1 and result.stdout == b"1\n" and b"larger" in result.stderr,
               "--count of a failing feed gave %r" % (result,))

        for args in ([], ["a", "b"], ["--count"], ["--page", "x", "--out", folder, "u"],
                     ["--page", "-1", "--out", folder, "u"], ["--sanitize", "body"],
                     ["--welcome", folder], ["--link-text"]):
            result = run(dump, *args)
            expect(result.returncode == 2 and b"usage:" in result.stderr,
                   "%r gave %r" % (args, result))

        result = run(dump, "--page", "0", "--out", folder, feed("three-items.xml"))
        page = os.path.join(folder, "ruvo.htm")
        expect(result.returncode == 0 and os.path.isfile(page), "--page 0 gave %r" % (result,))
        if os.path.isfile(page):
            with open(page, "rb") as f:
                text = f.read()
            expect(b"First & foremost" in text and b"\r\n" in text,
                   "ruvo.htm holds %r" % text[:200])
        result = run(dump, "--page", "3", "--out", folder, feed("three-items.xml"))
        expect(result.returncode == 1 and b"position 3" in result.stderr,
               "--page 3 gave %r" % (result,))

        result = run(dump, "--welcome", "--out", folder)
        expect(result.returncode == 0 and os.path.isfile(os.path.join(folder, "welcome.htm")),
               "--welcome gave %r" % (result,))

    result = run(dump, "--link-text", "https://www.example.org/")
    expect((result.returncode, result.stdout) == (0, b"www.example.org\n"),
           "--link-text gave %r" % (result,))

    result = run(dump, "--sanitize", "link", stdin=b"http://127.0.0.1/it's")
    expect(result.stdout == b"http://127.0.0.1/it&#39;s", "--sanitize link gave %r" % (result,))
    for field in ("title", "date", "description"):
        benign = "<p>Caf\u00e9 &amp; <b>bold</b></p>\r\n".encode("utf-8")
        result = run(dump, "--sanitize", field, stdin=benign)
        expect(result.returncode == 0 and result.stdout == benign,
               "--sanitize %s changed benign text: %r" % (field, result))

    for failure in failures:
        print("FAIL " + failure)
    print("%d problems" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
