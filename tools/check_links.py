#!/usr/bin/env python3
"""Checks the relative links of README.md and docs/*.md: each must lead to a file or folder of
the repository, and a `#anchor` into a Markdown file to one of its headings (as GitHub makes
anchors from them). Links to other sites are not followed. Code blocks and code spans are
skipped.

Usage: python3 tools/check_links.py [ROOT]
Prints every broken link as FILE:LINE: TARGET: WHY and exits with status 1 if there is any.
"""
import os
import re
import sys

ROOT = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else
                       os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))

INLINE = re.compile(r"!?\[(?:[^\[\]]|\[[^\[\]]*\])*\]\(\s*<?([^)\s>]+)>?(?:\s+\"[^\"]*\")?\s*\)")
REFERENCE = re.compile(r"^\s{0,3}\[[^\]]+\]:\s*<?(\S+?)>?(?:\s+.*)?$")
HEADING = re.compile(r"^\s{0,3}(#{1,6})\s+(.*?)\s*#*\s*$")
FENCE = re.compile(r"^\s{0,3}(```|~~~)")
CODE_SPAN = re.compile(r"(`+).*?\1")


def pages():
    yield os.path.join(ROOT, "README.md")
    docs = os.path.join(ROOT, "docs")
    if os.path.isdir(docs):
        for name in sorted(os.listdir(docs)):
            if name.endswith(".md"):
                yield os.path.join(docs, name)


def prose_lines(path):
    """The lines of a Markdown file outside fenced code blocks, code spans blanked out."""
    with open(path, encoding="utf-8") as f:
        fence = None
        for number, line in enumerate(f, 1):
            m = FENCE.match(line)
            if m:
                if fence is None:
                    fence = m.group(1)
                elif m.group(1) == fence:
                    fence = None
                continue
            if fence is None:
                yield number, CODE_SPAN.sub(lambda s: " " * len(s.group(0)), line.rstrip("\n"))


def slug(heading):
    """The anchor GitHub gives a heading: lower case, punctuation dropped, spaces as hyphens."""
    text = re.sub(r"`([^`]*)`", r"\1", heading)
    text = re.sub(r"!?\[([^\]]*)\]\([^)]*\)", r"\1", text)
    text = text.strip().lower()
    text = "".join(c for c in text if c.isalnum() or c in " -_")
    return text.replace(" ", "-")


def anchors(path, cache={}):
    if path not in cache:
        found, seen = set(), {}
        for _, line in prose_lines(path):
            m = HEADING.match(line)
            if m:
                base = slug(m.group(2))
                n = seen.get(base, 0)
                seen[base] = n + 1
                found.add(base if n == 0 else "%s-%d" % (base, n))
        cache[path] = found
    return cache[path]


def problem(page, target):
    if re.match(r"^[a-z][a-z0-9+.-]*:", target, re.I):  # http:, https:, mailto:
        return None
    path, _, anchor = target.partition("#")
    where = os.path.normpath(os.path.join(os.path.dirname(page), path)) if path else page
    if os.path.relpath(where, ROOT).startswith(".."):
        return "leads out of the repository"
    if not os.path.exists(where):
        return "no such file or folder"
    if anchor and where.endswith(".md") and anchor not in anchors(where):
        return "no heading with the anchor #" + anchor
    return None


def main():
    broken = 0
    for page in pages():
        if not os.path.exists(page):
            continue
        for number, line in prose_lines(page):
            targets = [m.group(1) for m in INLINE.finditer(line)]
            m = REFERENCE.match(line)
            if m:
                targets.append(m.group(1))
            for target in targets:
                why = problem(page, target)
                if why:
                    broken += 1
                    print("%s:%d: %s: %s" % (os.path.relpath(page, ROOT), number, target, why))
    if broken:
        print("%d broken link%s" % (broken, "" if broken == 1 else "s"))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
