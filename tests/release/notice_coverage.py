"""Whether a release's notices cover everything built into a shipped file.

The evidence is gathered here on its own, not by the code that writes the
notices: the input files the link map's memory map shows adding bytes to a
loaded section (as tools/size-report counts them), the headers Ninja logged
for the build's own objects among them, and the Debian package of each.

    problems = check(notices_text, build_dir, {"app/lolrank.exe": "lolrank.exe"}, source_dir)

gives a list of what is wrong, empty when every package that put code or
headers into a shipped file has its notice, taken from its own copyright file.
"""

import collections
import os
import re
import subprocess


def linked_files(map_path):
    """{path as the map gives it: set of members (empty for an object)} of the
    inputs that add bytes to a section the program loads."""
    text = open(map_path, encoding="utf-8", errors="replace").read()
    body = text[text.index("Linker script and memory map"):]
    found = collections.defaultdict(set)
    section = None
    entry = re.compile(r"^\s*(?:(\.\S+)\s+)?0x[0-9a-f]+\s+0x([0-9a-f]+)\s+(\S.*?)\s*$")
    for line in body.splitlines():
        heading = re.match(r"^(\.\S+)", line)
        if heading:
            section = heading.group(1)
        m = entry.match(line)
        if not m or not section or section.startswith(".debug") or int(m.group(2), 16) == 0:
            continue
        source = m.group(3)
        member = re.match(r"^(.*\.a)\((.+)\)$", source)
        if member:
            found[member.group(1)].add(member.group(2))
        elif source.endswith((".o", ".obj")):
            found[source]
    return found


def ninja_lines(build_dir, *args):
    return subprocess.run(["ninja", "-C", build_dir, *args], capture_output=True, text=True,
                          check=True).stdout.splitlines()


def evidence(build_dir, shipped, source_dir):
    """{absolute path of a file from outside the build and the sources: set of
    members} for one shipped file."""
    build_dir = os.path.abspath(build_dir)
    inside = (build_dir + os.sep, os.path.abspath(source_dir) + os.sep)
    outside = collections.defaultdict(set)
    objects = set()
    for path, members in linked_files(os.path.join(build_dir, shipped + ".map")).items():
        absolute = os.path.normpath(os.path.join(build_dir, path))
        if absolute.startswith(inside):
            if not members:
                objects.add(os.path.relpath(absolute, build_dir))
                continue
            archive = os.path.relpath(absolute, build_dir)
            for line in ninja_lines(build_dir, "-t", "query", archive):
                if line.startswith("    ") and os.path.basename(line.strip()) in members:
                    objects.add(line.strip())
        else:
            outside[absolute].update(members)
    if not objects:
        raise AssertionError("%s.map shows none of the build's own objects" % shipped)
    for line in ninja_lines(build_dir, "-t", "deps", *sorted(objects)):
        if line.startswith("    "):
            absolute = os.path.normpath(os.path.join(build_dir, line.strip()))
            if not absolute.startswith(inside):
                outside[absolute]
    return outside


def package_of(paths):
    owner = {}
    result = subprocess.run(["dpkg-query", "-S", *sorted(set(paths) | {os.path.realpath(p) for p in paths})],
                            capture_output=True, text=True)
    by_path = {}
    for line in result.stdout.splitlines():
        packages, _, path = line.partition(": ")
        by_path.setdefault(path, packages.split(",")[0].split(":")[0].strip())
    for path in paths:
        owner[path] = by_path.get(path) or by_path.get(os.path.realpath(path))
    return owner


def notice_sections(text):
    """[(the lines that describe a notice, its text)] of a THIRD-PARTY-NOTICES
    file or, for a Debian copyright file, of each paragraph with a Comment."""
    sections = []
    if text.startswith("Format:"):
        for paragraph in re.split(r"\n\n+", text):
            comment = re.search(r"^Comment: (.*(?:\n .*)*)", paragraph, re.MULTILINE)
            if comment and paragraph.startswith("Files:"):
                sections.append((" ".join(comment.group(1).split()), paragraph))
        return sections
    parts = text.split("=" * 78 + "\n")
    for i in range(1, len(parts) - 1, 2):
        sections.append((" ".join(parts[i].split()), parts[i + 1]))
    return sections


def check(text, build_dir, shipped, source_dir):
    text = text.lstrip("\ufeff").replace("\r\n", "\n")
    problems = []
    sections = notice_sections(text)
    exempt = re.search(r"no notice is owed: (.*?)\.(?:\n\n|\s*$)", " ".join(text.split("\n")), re.DOTALL)
    exempt = exempt.group(1) if exempt else ""
    for path, name in shipped.items():
        found = evidence(build_dir, path, source_dir)
        owner = package_of(list(found))
        for file, members in sorted(found.items()):
            package = owner[file]
            if package is None:
                problems.append("%s: %s went in, and no Debian package installed it" % (name, file))
                continue
            covering = [(head, body) for head, body in sections
                        if re.search(r"Debian packages: [^:]*\b%s\b" % re.escape(package), head)]
            header = file.endswith((".h", ".hpp", ".tcc")) or "/include/" in file
            if not covering:
                if header and re.search(r"the headers of %s\b" % re.escape(package), exempt):
                    continue
                problems.append("%s: %s (%s) went in, and no notice names its package %s" %
                                (name, file, "%d members" % len(members) if members else "whole", package))
                continue
            head = covering[0][0]
            if not header and not re.search(r"Linked: [^:]*\b%s\b" % re.escape(os.path.basename(file)), head):
                problems.append("%s: the notice of %s does not list %s among what was linked" %
                                (name, package, os.path.basename(file)))
            if not re.search(r"\(in [^)]*\b%s\b" % re.escape(name), head):
                problems.append("%s: the notice of %s does not say it is in %s" % (name, package, name))
    # Every notice comes word for word from the copyright file it names.
    for head, body in sections:
        if head.startswith("The license texts the notices above refer to"):
            for name, license_text in re.findall(r"-{78}\n(\S+)\n-{78}\n\n(.*?)(?=\n-{78}\n|\Z)", body, re.DOTALL):
                path = "/usr/share/common-licenses/" + name
                if not os.path.isfile(path) or open(path, encoding="utf-8").read().strip() != license_text.strip():
                    problems.append("the license text %s is not that of %s" % (name, path))
            continue
        source = re.search(r"Notice from: (\S+)", head)
        if not source or not os.path.isfile(source.group(1)):
            problems.append("a notice names no copyright file it came from: %s" % head[:120])
            continue
        original = open(source.group(1), encoding="utf-8").read()
        originals = {" ".join(line.split()) for line in original.split("\n")}
        for line in notice_lines(body, free_form=not original.startswith("Format:")):
            if " ".join(line.split()) not in originals:
                problems.append("a line of the notice from %s is not in that file: %r" % (source.group(1), line))
                break
    return problems


def notice_lines(body, free_form):
    """The lines of a notice that must come from its copyright file: in a
    Debian copyright paragraph, all but its Files patterns and Comment (and,
    for a free-form source, the Copyright and License fields made from it),
    with the field's leading space and its "." for an empty line taken off."""
    if not body.startswith("Files:"):
        return [line for line in body.split("\n") if line.strip()]
    lines, skipping = [], False
    for line in body.split("\n"):
        if not line.startswith((" ", "\t")):
            name = line.partition(":")[0]
            skipping = name in ("Files", "Comment") or free_form and name == "Copyright"
            if not skipping and not (free_form and name == "License"):
                lines.append(line)
        elif not skipping and line.strip() != ".":
            lines.append(line[1:])
    return [line for line in lines if line.strip()]
