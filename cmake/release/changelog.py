#!/usr/bin/env python3
"""The release notes, made from CHANGELOG.md (Keep a Changelog form).

    changelog.py debian --changelog CHANGELOG.md --version V --package NAME
                        --maintainer "NAME <ADDRESS>" --out FILE
    changelog.py readme --changelog CHANGELOG.md --version V --template FILE --out FILE

debian writes a Debian changelog (not compressed): an entry for version V and
for every release before it, newest first, dated from their headings.
readme fills @PROJECT_VERSION@ and @LOLRANK_CHANGES@ (the entry of version V
as plain text) into the template and writes it as UTF-8 with a byte order
mark and CRLF line ends, the way Notepad reads it on any Windows.

Version V must have an entry of its own: a release is not made from
[Unreleased].
"""

import argparse
import datetime
import re
import sys


def fail(message):
    sys.exit("changelog: " + message)


def releases(text):
    """[(version, date, body lines)] in the file's order, [Unreleased] left out."""
    found = []
    current = None
    for line in text.split("\n"):
        heading = re.match(r"^## \[([^\]]+)\](?:\s+-\s+(\d{4}-\d{2}-\d{2}))?\s*$", line)
        if heading:
            current = None
            if heading.group(1).lower() != "unreleased":
                if not heading.group(2):
                    fail("the entry %s has no date (## [VERSION] - YYYY-MM-DD)" % heading.group(1))
                current = (heading.group(1), heading.group(2), [])
                found.append(current)
        elif line.startswith("## ") or re.match(r"^\[[^\]]+\]:\s", line):
            current = None  # another second-level section, or the link references at the end
        elif current is not None:
            current[2].append(line)
    return found


def plain(text):
    """Markdown inline markup as plain text: `code` and [text](url) lose their marks."""
    text = re.sub(r"`([^`]*)`", r"\1", text)
    text = re.sub(r"\[([^\]]+)\]\([^)]*\)", r"\1", text)
    return re.sub(r"\*\*([^*]+)\*\*|\*([^*]+)\*", lambda m: m.group(1) or m.group(2), text)


def blocks(body):
    """An entry's body as ("heading", text), ("paragraph", text) and ("item", text)."""
    out = []
    kind, words = None, []

    def flush():
        nonlocal kind, words
        if kind:
            out.append((kind, plain(" ".join(words))))
        kind, words = None, []

    for line in body:
        if not line.strip():
            flush()
        elif line.startswith("### "):
            flush()
            out.append(("heading", plain(line[4:].strip())))
        elif re.match(r"^[-*] ", line):
            flush()
            kind, words = "item", [line[2:].strip()]
        elif kind == "item" and line.startswith("  "):
            words.append(line.strip())
        else:
            if kind != "paragraph":
                flush()
                kind = "paragraph"
            words.append(line.strip())
    flush()
    return out


def width(text):
    """Columns on a terminal: CJK characters take two."""
    return sum(2 if ord(c) >= 0x1100 and (0x1100 <= ord(c) <= 0x115F or 0x2E80 <= ord(c) <= 0xA4CF or
                                         0xAC00 <= ord(c) <= 0xD7A3 or 0xF900 <= ord(c) <= 0xFAFF or
                                         0xFE30 <= ord(c) <= 0xFE4F or 0xFF00 <= ord(c) <= 0xFF60 or
                                         0xFFE0 <= ord(c) <= 0xFFE6) else 1 for c in text)


def wrap(text, first, rest, columns):
    """Words filled into lines of at most columns, the first line led by first, the others by rest."""
    lines, line, empty = [], first, True
    for word in text.split():
        if empty:
            line, empty = line + word, False
        elif width(line) + 1 + width(word) > columns:
            lines.append(line)
            line = rest + word
        else:
            line += " " + word
    lines.append(line)
    return lines


def debian(args, entries):
    out = []
    for version, date, body in entries:
        day = datetime.datetime.strptime(date, "%Y-%m-%d").replace(tzinfo=datetime.timezone.utc)
        out.append("%s (%s) unstable; urgency=medium" % (args.package, version))
        out.append("")
        for kind, text in blocks(body):
            if kind == "heading":
                out += ([""] if out[-1] else []) + ["  " + text + ":"]
            elif kind == "item":
                out += wrap(text, "  * ", "    ", 78)
            else:
                out += wrap(text, "  ", "  ", 78) + [""]
        while out[-1] == "":
            out.pop()
        out += ["", " -- %s  %s" % (args.maintainer, day.strftime("%a, %d %b %Y %H:%M:%S +0000")), ""]
    with open(args.out, "w", encoding="utf-8", newline="\n") as f:
        f.write("\n".join(out))


def readme(args, entries):
    version, date, body = entries[0]
    changes = []
    for kind, text in blocks(body):
        if kind == "heading":
            changes += ["", text + ":"]
        elif kind == "item":
            changes += wrap(text, "  - ", "    ", 76)
        else:
            changes += wrap(text, "", "", 76)
    while changes and changes[0] == "":
        changes.pop(0)
    with open(args.template, encoding="utf-8") as f:
        template = f.read()
    if "@LOLRANK_CHANGES@" not in template:
        fail("%s has no @LOLRANK_CHANGES@ for the changes" % args.template)
    text = template.replace("@PROJECT_VERSION@", version).replace("@LOLRANK_RELEASE_DATE@", date)
    text = text.replace("@LOLRANK_CHANGES@", "\n".join(changes))
    text = text.lstrip("\ufeff").replace("\r\n", "\n")
    with open(args.out, "w", encoding="utf-8-sig", newline="\r\n") as f:
        f.write(text)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("kind", choices=["debian", "readme"])
    parser.add_argument("--changelog", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--package")
    parser.add_argument("--maintainer")
    parser.add_argument("--template")
    args = parser.parse_args()
    with open(args.changelog, encoding="utf-8") as f:
        entries = releases(f.read())
    versions = [version for version, _, _ in entries]
    if args.version not in versions:
        fail("%s has no entry ## [%s] - YYYY-MM-DD; write the release's changes there before making it "
             "(entries: %s)" % (args.changelog, args.version, ", ".join(versions) or "none"))
    entries = entries[versions.index(args.version):]
    if args.kind == "debian":
        if not args.package or not args.maintainer:
            fail("debian needs --package and --maintainer")
        debian(args, entries)
    else:
        if not args.template:
            fail("readme needs --template")
        readme(args, entries)


if __name__ == "__main__":
    main()
