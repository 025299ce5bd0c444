#!/usr/bin/env python3
"""The third-party notices of the shipped files, made from what went into them.

    notices.py --build-dir DIR --format text|dep5 --out FILE
               [--license FILE] [--version VERSION] [--windows] FILE=NAME...

Each FILE (a path in the build directory) was linked with a link map beside
it, FILE.map. What went into it from outside the build is read from there
(every object and every archive member the linker took) and from Ninja's
dependency log (every header its objects included). Each of those files is
traced to the Debian package that installed it (dpkg-query -S), each package
to a project in UPSTREAMS below, and each project's notice is taken from its
package's own copyright file (/usr/share/doc/PACKAGE/copyright):

- a copyright file in Debian's machine-readable format gives the paragraphs
  whose Files patterns cover a file that went in, with the License paragraphs
  they name;
- a free-form one gives the sections UPSTREAMS names.

A file from a package no project claims stops the build: a new component
needs its entry here before it can ship. NAME is how the notices call FILE
(lolrank.exe, usr/bin/lolrank-cli).

--format text writes THIRD-PARTY-NOTICES.txt for the Windows archive, and
appends the texts of the licenses the notices refer to in
/usr/share/common-licenses, which a Windows user does not have. --format
dep5 writes the Debian package's copyright file: the project's own code
(--license, the MIT license) as Files: *, then each project's paragraphs
with its Files patterns under the project's name.
"""

import argparse
import collections
import fnmatch
import os
import re
import subprocess
import sys

# What this program is built from besides its own code. For each upstream
# project: the Debian packages that install its files, the parts the notices
# name (a part takes the files whose names match one of its patterns; the
# first part that matches wins) and how to take its notice from the copyright
# file. Paths under "objects" are the project's source folders whose
# compiled members land in the archives named; paths under "headers" are
# its header folders and where Debian installs them.
UPSTREAMS = [
    {
        "name": "mingw-w64",
        "packages": ["mingw-w64-common", "mingw-w64-i686-dev", "mingw-w64-x86-64-dev"],
        "parts": [
            ("winpthreads, the POSIX threads for Windows", ["libpthread.a", "libwinpthread.a", "pthread*.h",
                                                             "sched.h", "semaphore.h", "pthread_*.h"]),
            ("the mingw-w64 runtime: start-up code, libmingw32, libmingwex, the msvcrt and Windows import "
             "libraries, the C and Windows headers", ["*"]),
        ],
        "dep5": {
            "always": ["*"],
            "objects": {
                "mingw-w64-libraries/winpthreads/src/": ["libpthread.a", "libwinpthread.a"],
                "mingw-w64-crt/": ["*"],
            },
            "headers": {
                "mingw-w64-headers/include/": "/usr/share/mingw-w64/include/",
                "mingw-w64-headers/crt/": "/usr/share/mingw-w64/include/",
                "mingw-w64-libraries/winpthreads/include/": "/usr/share/mingw-w64/include/",
            },
        },
    },
    {
        "name": "gcc",
        "packages": ["gcc-mingw-w64-i686-posix", "gcc-mingw-w64-i686-posix-runtime", "g++-mingw-w64-i686-posix",
                     "gcc-mingw-w64-x86-64-posix", "gcc-mingw-w64-x86-64-posix-runtime",
                     "g++-mingw-w64-x86-64-posix", "libgcc-12-dev", "libstdc++-12-dev"],
        "parts": [
            ("libstdc++, the GNU C++ library", ["libstdc++.a", "libsupc++.a", "/usr/include/c++/*",
                                                "/usr/lib/gcc/*/include/c++/*"]),
            ("libssp, GCC's stack protector", ["libssp.a", "libssp_nonshared.a", "ssp/*"]),
            ("libgcc, GCC's runtime library: start-up and end code, arithmetic helpers, unwinding, "
             "GCC's own headers", ["*"]),
        ],
        "text": {
            "sections": [(r"^GCC is Copyright", r"^The libbacktrace library"),
                         (r"^GCC RUNTIME LIBRARY EXCEPTION$", r"^libquadmath/")],
            "copyright": r"^GCC is Copyright \(C\) ([0-9, \n]+?)\n?(Free Software Foundation, Inc\.)",
            "license": "GPL-3+ with GCC-exception-3.1",
            "files": ["libgcc/*", "libssp/*", "libstdc++-v3/*", "gcc/ginclude/*"],
        },
    },
    {
        "name": "glibc",
        "packages": ["libc6-dev"],
        "parts": [("the GNU C Library: start-up code and the inline functions of its headers", ["*"])],
        "text": {
            "sections": [(r"^\* Most of the GNU C library is under", r"^\* ")],
            "copyright": r"Copyright \(C\) ([0-9-]+ Free Software Foundation, Inc\.)",
            "license": "LGPL-2.1+",
            "files": ["csu/*", "include/*"],
        },
    },
    {
        "name": "nlohmann-json",
        "packages": ["nlohmann-json3-dev"],
        "parts": [("nlohmann/json, JSON for Modern C++, a header-only library", ["*"])],
        "dep5": {"always": ["*"], "objects": {}, "headers": {"include/": "/usr/include/"}},
    },
    # Headers that bring declarations and constants only: no code of theirs
    # is compiled in, so they owe no notice. The libraries behind them are
    # shared libraries the package depends on, not parts of the program.
    {
        "name": "linux-libc-dev",
        "packages": ["linux-libc-dev"],
        "declarations_only": "the Linux kernel's user-space API, which the C library's headers include",
    },
    {
        "name": "libcurl",
        "packages": ["libcurl4-openssl-dev", "libcurl4-gnutls-dev"],
        "declarations_only": "whose library is the shared libcurl4 the package depends on",
    },
]

COMMON_LICENSES = "/usr/share/common-licenses/"
RULE = "=" * 78


def fail(message):
    sys.exit("notices: " + message)


# --- What went into each shipped file ---------------------------------------

def link_map_inputs(map_path):
    """The objects and archive members the linker took, as (file, member)
    pairs: (path, None) for an object, (archive path, member) for a member."""
    try:
        text = open(map_path, encoding="utf-8", errors="replace").read()
    except OSError as error:
        fail("no link map %s (%s); the shipped file must be linked with -Map" % (map_path, error.strerror))
    inputs = set()
    section = re.search(r"^Archive member included to satisfy reference by file \(symbol\)$", text, re.MULTILINE)
    if section:
        for line in text[section.end():].split("\n"):
            if re.match(r"^(As-needed library|Merging program properties|Discarded input sections|Allocating common"
                        r"|Memory Configuration|Linker script and memory map)", line):
                break
            m = re.match(r"^(\S+\.a)\(([^()]+)\)(?:\s|$)", line)
            if m:
                inputs.add((m.group(1), m.group(2)))
    for m in re.finditer(r"^LOAD (.+)$", text, re.MULTILINE):
        path = m.group(1).strip()
        if path.endswith((".o", ".obj", ".res")):
            inputs.add((path, None))
    if not inputs:
        fail("%s lists nothing the linker took" % map_path)
    return inputs


def ninja(build_dir, *args):
    result = subprocess.run(["ninja", "-C", build_dir, *args], capture_output=True, text=True)
    if result.returncode != 0:
        fail("ninja %s failed in %s (a Ninja build tree is needed): %s" % (" ".join(args), build_dir,
                                                                           result.stderr.strip()))
    return result.stdout


def archive_objects(build_dir, archive):
    """Member name -> object paths of an archive this build made."""
    members = collections.defaultdict(list)
    for line in ninja(build_dir, "-t", "query", archive).splitlines():
        path = line.strip()
        if line.startswith("    ") and not path.startswith("||") and path.endswith((".o", ".obj")):
            members[os.path.basename(path)].append(path)
    return members


def included_headers(build_dir, objects):
    headers = set()
    if not objects:
        return headers
    for line in ninja(build_dir, "-t", "deps", *sorted(objects)).splitlines():
        if line.startswith("    "):
            headers.add(line.strip())
    return headers


def evidence(build_dir, shipped_path, source_dir):
    """The files from outside the build and the sources that went into one
    shipped file: {absolute path: the archive members taken (none for an
    object or a header)}."""
    build_dir = os.path.abspath(build_dir)
    inside = (build_dir + os.sep, source_dir + os.sep)
    found = collections.defaultdict(set)
    own_objects = set()
    queried = {}
    for path, member in link_map_inputs(os.path.join(build_dir, shipped_path + ".map")):
        absolute = os.path.normpath(os.path.join(build_dir, path))
        if absolute.startswith(inside):
            relative = os.path.relpath(absolute, build_dir)
            if member is None:
                own_objects.add(relative)
            else:
                if relative not in queried:
                    queried[relative] = archive_objects(build_dir, relative)
                own_objects.update(queried[relative].get(member, []))
        else:
            found.setdefault(absolute, set())
            if member is not None:
                found[absolute].add(member)
    for header in included_headers(build_dir, {o for o in own_objects if not o.endswith(".res")}):
        absolute = os.path.normpath(os.path.join(build_dir, header))
        if not absolute.startswith(inside):
            found.setdefault(absolute, set())
    return found


def owners(paths):
    """Path -> the Debian package that installed it."""
    owner = {}
    candidates = {}
    for path in paths:
        candidates[path] = [path]
        real = os.path.realpath(path)
        if real != path:
            candidates[path].append(real)
        # Merged /usr: dpkg may know /lib/... for /usr/lib/... and the other way round.
        for a, b in (("/usr/lib/", "/lib/"), ("/lib/", "/usr/lib/")):
            for p in list(candidates[path]):
                if p.startswith(a):
                    candidates[path].append(b + p[len(a):])
    wanted = sorted({c for cs in candidates.values() for c in cs})
    result = subprocess.run(["dpkg-query", "-S", *wanted], capture_output=True, text=True)
    by_path = {}
    for line in result.stdout.splitlines():
        packages, _, path = line.partition(": ")  # "pkg[:arch][, pkg2...]: path"
        by_path.setdefault(path, packages.split(",")[0].split(":")[0].strip())
    for path, cs in candidates.items():
        for c in cs:
            if c in by_path:
                owner[path] = by_path[c]
                break
        else:
            fail("no Debian package installed %s, so its license is unknown" % path)
    return owner


def package_version(package):
    result = subprocess.run(["dpkg-query", "-W", "-f", "${Version}", package], capture_output=True, text=True)
    return result.stdout.strip() or "?"


# --- Copyright files ----------------------------------------------------------

def copyright_file(package):
    """The copyright file of a package; packages of one source often share
    one through a link to its documentation folder."""
    path = "/usr/share/doc/%s/copyright" % package
    if not os.path.isfile(path):
        fail("%s has no copyright file %s" % (package, path))
    return os.path.realpath(path)


def dep5_paragraphs(text):
    """The paragraphs of a machine-readable copyright file, each a list of
    (field, value, lines): lines are the paragraph's own lines for the field."""
    paragraphs = []
    for block in re.split(r"\n[ \t]*\n", text.strip("\n")):
        fields = []
        for line in block.split("\n"):
            if line[:1] in (" ", "\t") and fields:
                fields[-1][2].append(line)
            elif ":" in line:
                name, _, value = line.partition(":")
                fields.append([name.strip(), value.strip(), [line]])
            elif line.strip():
                fail("cannot read the copyright paragraph line %r" % line)
        if fields:
            paragraphs.append(fields)
    return paragraphs


def field(paragraph, name):
    for f in paragraph:
        if f[0].lower() == name.lower():
            return f
    return None


def field_words(paragraph, name):
    f = field(paragraph, name)
    if not f:
        return []
    return (f[1] + " " + " ".join(line.strip() for line in f[2][1:])).split()


def license_names(expression):
    names = re.split(r"\s+(?:and|or)\s+|,\s*", expression)
    return [re.sub(r"\s+with\s+.*$", "", n).strip() for n in names if n.strip()]


def stem_glob(pattern):
    """"mingw-w64-crt/stdio/mingw_pformat.*" -> "mingw_pformat"; "gdtoa/*" -> "*"."""
    base = pattern.rsplit("/", 1)[-1]
    return base if base == "*" else base.split(".", 1)[0]


def member_stem(member):
    """"lib32_libmingwex_a-mingw_pformat.o" -> "mingw_pformat" (Automake names
    a library's objects after the library and the source)."""
    name = re.sub(r"\.(o|obj)$", "", member)
    return re.sub(r"^\w+?_(?:a|la)-", "", name)


def pattern_selected(pattern, rules, members_by_archive, headers):
    """Whether a Files pattern covers something that went in."""
    if pattern in rules.get("always", []):
        return True
    for folder, archives in rules.get("objects", {}).items():
        stems = {member_stem(m) for archive, ms in members_by_archive.items()
                 if any(fnmatch.fnmatchcase(archive, a) for a in archives) for m in ms}
        if not stems:
            continue
        if pattern.startswith(folder):
            glob = stem_glob(pattern)
            if any(fnmatch.fnmatchcase(s, glob) for s in stems):
                return True
        elif pattern.endswith("/*") and folder.startswith(pattern[:-1]):
            return True  # a folder of the project that holds this one
    for folder, installed in rules.get("headers", {}).items():
        if pattern.startswith(folder):
            target = installed + pattern[len(folder):]
            if any(fnmatch.fnmatchcase(h, target) for h in headers):
                return True
        elif pattern.endswith("/*") and folder.startswith(pattern[:-1]):
            if any(h.startswith(installed) for h in headers):
                return True
    return False


def dep5_notice(path, rules, members_by_archive, headers):
    """The paragraphs of a machine-readable copyright file that cover what went
    in: (Files paragraphs, stand-alone License paragraphs they name)."""
    paragraphs = dep5_paragraphs(open(path, encoding="utf-8").read())
    licenses = {}
    for p in paragraphs:
        if not field(p, "Files") and field(p, "License") and len(p) >= 1:
            licenses[field(p, "License")[1]] = p
    chosen, named = [], []
    for p in paragraphs:
        if not field(p, "Files"):
            continue
        if any(pattern_selected(pattern, rules, members_by_archive, headers) for pattern in field_words(p, "Files")):
            chosen.append(p)
            lic = field(p, "License")
            if len(lic[2]) == 1:  # no text of its own: a stand-alone paragraph has it
                for name in license_names(lic[1]):
                    if name not in licenses:
                        fail("%s names the license %s but holds no text for it" % (path, name))
                    if licenses[name] not in named:
                        named.append(licenses[name])
    if not chosen:
        fail("no paragraph of %s covers what went in" % path)
    return chosen, named


def text_notice(path, rules):
    """The sections of a free-form copyright file that rules names."""
    lines = open(path, encoding="utf-8").read().split("\n")
    sections = []
    for start, end in rules["sections"]:
        first = next((i for i, line in enumerate(lines) if re.search(start, line)), None)
        if first is None:
            fail("%s has no line matching %r any more; look at the file and update UPSTREAMS" % (path, start))
        last = next((i for i in range(first + 1, len(lines)) if re.search(end, lines[i])), None)
        if last is None:
            fail("%s has no line matching %r after %r" % (path, end, start))
        section = lines[first:last]
        while section and not section[-1].strip():
            section.pop()
        sections.append("\n".join(section))
    text = "\n\n".join(sections)
    m = re.search(rules["copyright"], text, re.MULTILINE)
    if not m:
        fail("%s: no copyright statement matching %r in the sections taken" % (path, rules["copyright"]))
    statement = " ".join(" ".join(m.groups()).split())
    return text, statement


def render_paragraph(paragraph, prefix=None):
    out = []
    for name, value, lines in paragraph:
        if prefix is not None and name.lower() == "files":
            patterns = field_words(paragraph, "Files")
            patterns = [prefix + "/" + p if p != "*" else prefix + "/*" for p in patterns]
            out.append("Files: " + patterns[0])
            out.extend(" " * 7 + p for p in patterns[1:])
        else:
            out.extend(lines)
    return "\n".join(out)


def referenced_common_licenses(text):
    """The files of /usr/share/common-licenses a text refers to, each once
    (GPL is a link to GPL-3)."""
    names = set(re.findall(r"/usr/share/common-licenses/([A-Za-z0-9.+-]*[A-Za-z0-9+])", text))
    return sorted({os.path.basename(os.path.realpath(COMMON_LICENSES + n)) for n in names
                   if os.path.isfile(COMMON_LICENSES + n)})


# --- The notices ---------------------------------------------------------------

def gather(build_dir, shipped, source_dir):
    """Per upstream project that went in: its parts, packages, files and
    which shipped files hold them."""
    per_file = {name: evidence(build_dir, path, source_dir) for path, name in shipped}
    everything = sorted({p for found in per_file.values() for p in found})
    owner = owners(everything)
    projects = collections.OrderedDict()
    order = list(per_file)
    for upstream in UPSTREAMS:
        projects[upstream["name"]] = {"upstream": upstream, "packages": set(), "parts": collections.OrderedDict(),
                                      "members": collections.defaultdict(set), "headers": set(),
                                      "linked": set(), "linking": set(), "order": order}
    for name, found in per_file.items():
        for path, members in sorted(found.items()):
            package = owner[path]
            upstream = next((u for u in UPSTREAMS if package in u["packages"]), None)
            if upstream is None:
                fail("%s (from the Debian package %s) went into %s, but no project in %s claims that package; "
                     "add its notice there" % (path, package, name, __file__))
            project = projects[upstream["name"]]
            project["packages"].add(package)
            if upstream.get("declarations_only"):
                continue
            base = os.path.basename(path)
            part = next(p for p, patterns in upstream["parts"]
                        if any(fnmatch.fnmatchcase(base, g) or fnmatch.fnmatchcase(path, g) for g in patterns))
            project["parts"].setdefault(part, set()).add(name)
            if path.endswith((".h", ".hpp", ".tcc")) or "/include/" in path:
                project["headers"].add(path)
            else:
                project["members"][base].update(members)
                project["linked"].add(base)
                project["linking"].add(package)
    return [p for p in projects.values() if p["packages"]]


def notice_of(project):
    upstream = project["upstream"]
    # The packages of one project carry the same copyright file, often one
    # file through a link; a package that was linked from names it.
    packages = sorted(project["packages"], key=lambda p: (p not in project["linking"], p))
    paths = [copyright_file(p) for p in packages]
    texts = {open(p, encoding="utf-8").read() for p in paths}
    if len(texts) > 1:
        fail("the packages %s of %s have different copyright files; give each its own entry in UPSTREAMS" %
             (", ".join(packages), upstream["name"]))
    path = paths[0]
    if "dep5" in upstream:
        chosen, named = dep5_notice(path, upstream["dep5"], project["members"], project["headers"])
        return path, ("dep5", chosen, named)
    text, statement = text_notice(path, upstream["text"])
    return path, ("text", text, statement)


def describe(project, path):
    """The lines that say what a notice is for and where it comes from."""
    upstream = project["upstream"]
    # In the catalog's order, each with the shipped files in the order given:
    # the same text whatever order the sets come in.
    parts = "; ".join("%s (in %s)" % (part, ", ".join(n for n in project["order"] if n in project["parts"][part]))
                      for part, _ in upstream["parts"] if part in project["parts"])
    packages = ", ".join("%s %s" % (p, package_version(p)) for p in sorted(project["packages"]))
    linked = sorted(project["linked"])
    lines = ["Parts: " + parts,
             "Debian packages: " + packages,
             "Notice from: " + path]
    if linked:
        lines.append("Linked: " + ", ".join(linked))
    if project["headers"]:
        folders = sorted({os.path.dirname(h) for h in project["headers"]})
        tops = [f for f in folders if not any(f.startswith(g + "/") for g in folders)]
        lines.append("Headers: %d files in %s" % (len(project["headers"]), ", ".join(tops)))
    return upstream["name"], lines


def declarations_only(projects):
    """The sentence on the headers that owe no notice, or nothing."""
    skipped = [p for p in projects if p["upstream"].get("declarations_only")]
    if not skipped:
        return ""
    return ("Also compiled in, for declarations and constants only, so that no code of theirs is in the program and "
            "no notice is owed: " + "; ".join("the headers of %s, %s" % (upstream_packages(p),
                                                                        p["upstream"]["declarations_only"])
                                             for p in skipped) + ".")


def wrap(words, width=76, indent=""):
    lines, line = [], ""
    for word in words.split():
        if line and len(line) + 1 + len(word) > width:
            lines.append(line)
            line = indent + word
        else:
            line = line + " " + word if line else word
    if line:
        lines.append(line)
    return lines


def write_text(projects, version, names):
    out = ["Third-party notices of lolrank %s" % version, "",
           *wrap("%s hold the code of lolrank (LICENSE.txt) and that of the components below, which the build "
                 "compiled or linked into them. Each notice is taken, word for word, from the copyright file of "
                 "the Debian package the component came from when this release was built: the parts that cover "
                 "the files that went in." % " and ".join(names)),
           ""]
    common = set()
    skipped = []
    for project in projects:
        upstream = project["upstream"]
        if upstream.get("declarations_only"):
            skipped.append(project)
            continue
        path, notice = notice_of(project)
        title, lines = describe(project, path)
        out += [RULE, title, ""]
        for line in lines:
            out += wrap(line, indent="    ")
        out += [RULE, ""]
        if notice[0] == "dep5":
            body = "\n\n".join(render_paragraph(p) for p in notice[1] + notice[2])
        else:
            body = notice[1]
        out += [body, ""]
        common.update(referenced_common_licenses(body))
    if common:
        out += [RULE, "The license texts the notices above refer to (from %s)" % COMMON_LICENSES, RULE, ""]
        for name in sorted(common):
            out += ["-" * 78, name, "-" * 78, "", open(COMMON_LICENSES + name, encoding="utf-8").read().rstrip("\n"),
                    ""]
    if skipped:
        out += [RULE, *wrap(declarations_only(projects)), ""]
    return "\n".join(out).rstrip("\n") + "\n"


def upstream_packages(project):
    return ", ".join(sorted(project["packages"]))


def dep5_block(text):
    """Free text as the continuation lines of a field."""
    return "\n".join(" " + line if line.strip() else " ." for line in text.rstrip("\n").split("\n"))


def dep5_field(name, text):
    """A field whose value is free text, wrapped, continued with one space."""
    lines = wrap(text, width=78 - len(name) - 2)
    return "%s: %s" % (name, "\n".join(lines[:1] + [" " + line for line in lines[1:]]))


def write_dep5(projects, license_path, names):
    own = open(license_path, encoding="utf-8").read()
    m = re.search(r"^Copyright \(c\) (.+)$", own, re.MULTILINE)
    if not m:
        fail("%s has no line 'Copyright (c) YEAR NAME'" % license_path)
    own_terms = own[m.end():].strip("\n")
    header = [
        "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/",
        "Upstream-Name: lolrank",
        "Upstream-Contact: Zantorel <lolrank@example.com>",
        dep5_field("Comment", "%s holds the code of lolrank and that of the components after the first Files "
                   "paragraph, which the build compiled or linked into it. Their paragraphs are taken from the "
                   "copyright files of the Debian packages their comments name, with the Files patterns put under "
                   "the component's name. %s" % (", ".join(names), declarations_only(projects))),
    ]
    files = ["\n".join(header), "Files: *\nCopyright: %s\nLicense: Expat" % m.group(1)]
    licenses = collections.OrderedDict([("Expat", own_terms)])
    license_paragraphs = ["License: Expat\n" + dep5_block(own_terms)]
    for project in projects:
        if project["upstream"].get("declarations_only"):
            continue
        path, notice = notice_of(project)
        title, lines = describe(project, path)
        comment = "\n".join(dep5_field("Comment", lines[0]).split("\n") +
                            [" " + line for text in lines[1:] for line in wrap(text, width=77)])
        if notice[0] == "dep5":
            for i, p in enumerate(notice[1]):
                files.append(render_paragraph(p, prefix=title) + ("\n" + comment if i == 0 else ""))
            for p in notice[2]:
                name = field(p, "License")[1]
                terms = "\n".join(line[1:] if line[:1] == " " else line for line in field(p, "License")[2][1:])
                terms = "\n".join("" if line == "." else line for line in terms.split("\n"))
                same = [n for n in licenses if n.lower() == name.lower()]
                if same and " ".join(licenses[same[0]].split()) == " ".join(terms.split()):
                    continue  # the same license under the same name: written once
                if same:
                    fail("two different texts for the license %s (in %s, and another)" % (name, path))
                licenses[name] = terms
                license_paragraphs.append(render_paragraph(p))
        else:
            text, statement = notice[1], notice[2]
            patterns = [title + "/" + f for f in project["upstream"]["text"]["files"]]
            files.append("Files: %s\n%s\nLicense: %s\n%s\n%s" % (
                ("\n" + " " * 7).join(patterns), dep5_field("Copyright", statement),
                project["upstream"]["text"]["license"], dep5_block(text), comment))
    return "\n\n".join(files + license_paragraphs).rstrip("\n") + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--source-dir", default=os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..")))
    parser.add_argument("--format", choices=["text", "dep5"], required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--license", help="the project's own LICENSE (for --format dep5)")
    parser.add_argument("--version", default="")
    parser.add_argument("--windows", action="store_true",
                        help="UTF-8 with a byte order mark and CRLF line ends, as Notepad reads it on any Windows")
    parser.add_argument("shipped", nargs="+", metavar="FILE=NAME")
    args = parser.parse_args()
    shipped = [tuple(s.split("=", 1)) if "=" in s else (s, os.path.basename(s)) for s in args.shipped]
    projects = gather(args.build_dir, shipped, os.path.abspath(args.source_dir))
    names = [name for _, name in shipped]
    if args.format == "text":
        output = write_text(projects, args.version, names)
    else:
        if not args.license:
            fail("--format dep5 needs --license")
        output = write_dep5(projects, args.license, names)
    os.makedirs(os.path.dirname(os.path.abspath(args.out)), exist_ok=True)
    with open(args.out + ".tmp", "w", encoding="utf-8-sig" if args.windows else "utf-8",
              newline="\r\n" if args.windows else "\n") as f:
        f.write(output)
    os.replace(args.out + ".tmp", args.out)


if __name__ == "__main__":
    main()
