#!/usr/bin/env python3
"""check_map.py ROOT: every name docs/ARCHITECTURE.md gives in backticks still
exists, so that the map cannot drift from the code without a test failing.

A name with a "/" in it, or that ends like a file (.cpp, .h, .py, .md, ...),
is a path from the repository's root (a folder may end in "/", a "*" is a
wildcard): the file or folder must exist. A C++ name (`WebAccess`,
`constants::kRegions`, `CliCommand::Kind`) must be a whole word of some source
file: C++, CMake, Python or a script, never a document, which could only be
repeating it. Anything else in backticks (a command, an option, a flag) is
not a name of the code and is left alone.
"""
import fnmatch
import os
import re
import sys

FILE_ENDINGS = (".cpp", ".h", ".py", ".md", ".txt", ".cmake", ".in", ".json", ".sh")
SOURCE_ENDINGS = (".cpp", ".h", ".py", ".cmake", ".in", ".sh", ".txt")
IDENTIFIER = re.compile(r"^[A-Za-z_][A-Za-z0-9_]*(::[A-Za-z_][A-Za-z0-9_]*)*$")


def tree_files(root):
    """Every file of the tree from its root, build trees and .git aside (a
    build tree holds Wine prefixes, whose drive links lead to all of /)."""
    for folder, folders, files in os.walk(root):
        folders[:] = [f for f in folders if not f.startswith((".", "build"))]
        for name in files:
            yield os.path.relpath(os.path.join(folder, name), root)


def source_files(root):
    """The text of every source file of the tree."""
    texts = []
    for path in tree_files(root):
        if path.endswith(SOURCE_ENDINGS) or os.path.dirname(path) == "tools":
            with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
                texts.append(f.read())
    return texts


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "../.."))
    document = os.path.join(root, "docs", "ARCHITECTURE.md")
    with open(document, encoding="utf-8") as f:
        text = f.read()
    names = sorted(set(re.findall(r"`([^`\n]+)`", text)))
    sources = source_files(root)
    files = list(tree_files(root))
    missing, paths, symbols = [], 0, 0
    for name in names:
        if "/" in name or name.endswith(FILE_ENDINGS):
            paths += 1
            if "*" in name:
                # A pattern without a folder, such as *_test.cpp, may match in any folder.
                found = any(fnmatch.fnmatch(path if "/" in name else os.path.basename(path), name) for path in files)
            else:
                found = os.path.exists(os.path.join(root, name.rstrip("/")))
            if not found:
                missing.append("the path %s" % name)
        elif IDENTIFIER.match(name):
            symbols += 1
            for part in name.split("::"):
                word = re.compile(r"\b%s\b" % re.escape(part))
                if not any(word.search(source) for source in sources):
                    missing.append("the name %s" % name)
                    break
    for what in missing:
        print("docs/ARCHITECTURE.md names %s, which is not in the tree" % what)
    if paths < 20 or symbols < 20:
        # The document is read wrongly, or lost its names: a check of nothing passes nothing.
        print("docs/ARCHITECTURE.md: only %d paths and %d names found in backticks" % (paths, symbols))
        return 1
    if missing:
        return 1
    print("docs/ARCHITECTURE.md: %d paths and %d names, all in the tree" % (paths, symbols))
    return 0


if __name__ == "__main__":
    sys.exit(main())
