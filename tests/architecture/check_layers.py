#!/usr/bin/env python3
"""check_layers.py ROOT: the rules between the layers that docs/ARCHITECTURE.md
states, read from the sources.

- Includes go one way: text/ uses text/ and the headers in platform/; web/
  also text/; app/ also web/; app/cli/ also app/. The headers in platform/
  include nothing of the project, and each half of platform/ (win32/, posix/)
  only those headers and its own files. The headless toolkit's own tests
  (*_headless_test.cpp, Linux only) may include platform/posix/headless_toolkit.h.
  Any test (*_test.cpp) may include the shared helpers in tests/support/.
- No platform conditional (#if, #ifdef, ... on _WIN32, __linux__ and the like)
  in text/, web/ or app/: the folder CMake picks decides.
- One query path: in app/ only rank_lookup.cpp calls WebAccess.
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
PLATFORM_MACRO = re.compile(
    r"^\s*#\s*(if|ifdef|ifndef|elif)\b.*\b(_WIN32|_WIN64|WIN32|_WINDOWS|__linux__|__unix__|__APPLE__|"
    r"__MINGW32__|__MINGW64__|_MSC_VER|__CYGWIN__)\b", re.M)


def layer(path):
    """The layer of a file or included header: app/cli, app, web, text, platform, platform/win32, ..."""
    parts = path.split("/")
    if parts[0] == "app" and len(parts) > 2 and parts[1] == "cli":
        return "app/cli"
    if parts[0] == "platform" and len(parts) > 2:
        return "platform/" + parts[1]
    return parts[0]


ALLOWED = {
    "text": {"text", "platform"},
    "web": {"web", "text", "platform"},
    "app": {"app", "web", "text", "platform"},
    "app/cli": {"app/cli", "app", "web", "text", "platform"},
    "platform": set(),
    "platform/win32": {"platform", "platform/win32"},
    "platform/posix": {"platform", "platform/posix"},
}


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "../.."))
    faults, files = [], 0
    for top in ("text", "web", "app", "platform"):
        for folder, _, names in os.walk(os.path.join(root, top)):
            for name in sorted(names):
                if not name.endswith((".cpp", ".h")):
                    continue
                path = os.path.relpath(os.path.join(folder, name), root)
                files += 1
                with open(os.path.join(folder, name), encoding="utf-8", errors="replace") as f:
                    text = f.read()
                own = layer(path)
                for header in INCLUDE.findall(text):
                    if header == "platform/posix/headless_toolkit.h" and name.endswith("_headless_test.cpp"):
                        continue
                    if header.startswith("tests/support/") and name.endswith("_test.cpp"):
                        continue
                    if layer(header) not in ALLOWED[own]:
                        faults.append("%s (%s) includes %s (%s)" % (path, own, header, layer(header)))
                if own in ("text", "web", "app", "app/cli"):
                    for match in PLATFORM_MACRO.finditer(text):
                        faults.append("%s asks which system it is built for: %s" % (path, match.group(0).strip()))
                    if re.search(r"\bWebAccess\s*\(", text) and path != "app/rank_lookup.cpp" and own != "web":
                        faults.append("%s calls WebAccess; in app/ only LookUpRank (app/rank_lookup.cpp) does" % path)
    for fault in faults:
        print(fault)
    if files < 50:
        print("only %d source files found under %s: is it the repository's root?" % (files, root))
        return 1
    if faults:
        return 1
    print("%d source files keep the layers' rules" % files)
    return 0


if __name__ == "__main__":
    sys.exit(main())
