#!/usr/bin/env python3
"""The Debian package of lolrank-cli, as a user gets it: its file name and
control fields, the files it holds, and, unpacked into a scratch root, the
program run from there (against the sample rank service on loopback), its
manual page rendered and its bash completion asked for words.

    check_deb.py [--build-dir build/linux-release] [--work DIR]

The package is made first by `cmake --workflow --preset deb` (tools/test-all
does that). The regions the completion and the manual page must name are the
ones the unpacked program lists. lintian must find no error and no warning in
it, and none of its hardening tags; its changelog must be CHANGELOG.md's, and
its copyright file must cover, from the build's link map, everything built
into the program.
"""

import argparse
import gzip
import hashlib
import os
import re
import shlex
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "release"))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import notice_coverage  # noqa: E402
from step_checks import StepChecker, project_version  # noqa: E402

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
SERVICE = os.path.join(ROOT, "tools", "sample_rank_service.py")

PROGRAM = "usr/bin/lolrank-cli"
MAN_PAGE = "usr/share/man/man1/lolrank-cli.1.gz"
COMPLETION = "usr/share/bash-completion/completions/lolrank-cli"
CHANGELOG = "usr/share/doc/lolrank-cli/changelog.gz"
COPYRIGHT = "usr/share/doc/lolrank-cli/copyright"
OPTIONS = ["-h", "--help", "-V", "--version", "--service", "--format", "--jobs", "--timeout", "--fail-fast",
           "--quiet", "--proxy", "--excel", "--"]
ERROR_CODES = ["unreachable", "timeout", "http_status", "incomplete", "too_large", "unencodable_name"]
# Two players of 艾欧尼亚 电信一 that the sample service knows, as the box shows them.
QUERY_OUTPUT = """游戏ID：Abc
段位 ：钻石 II
隐藏分：2345
排位胜场：312
排位胜率：54%
最近登录：2024-05-01 21:13

游戏ID：疾风剑豪
段位 ：大师
隐藏分：2688
排位胜场：1024
排位胜率：61%
最近登录：2024-05-03 09:05

"""


def log(*parts):
    print("check_deb:", *parts, flush=True)


def run(command, **kwargs):
    kwargs.setdefault("timeout", 120)
    return subprocess.run(command, capture_output=True, **kwargs)




class Checker(StepChecker):
    def __init__(self, build_dir, work):
        super().__init__(log)
        self.version = project_version()
        self.architecture = run(["dpkg", "--print-architecture"], check=True).stdout.decode().strip()
        self.name = "lolrank-cli_%s_%s.deb" % (self.version, self.architecture)
        self.build_dir = build_dir
        self.deb = os.path.join(build_dir, self.name)
        self.work = work
        self.root = os.path.join(work, "root")
        self.regions = []  # the program's own list, (number, item), once listed

    def package_file(self):
        fields = [run(["dpkg-deb", "-f", self.deb, key], check=True).stdout.decode().strip()
                  for key in ["Package", "Version", "Architecture"]]
        self.check("%s_%s_%s.deb" % tuple(fields) == self.name, "the file is named as its control fields say",
                   fields)
        with open(self.deb, "rb") as f:
            digest = hashlib.sha256(f.read()).hexdigest()
        with open(os.path.join(self.build_dir, "SHA256SUMS")) as f:
            sums = f.read()
        self.check(sums == "%s  %s\n" % (digest, self.name), "SHA256SUMS holds the package's hash", sums)

    def control(self):
        keys = ["Package", "Version", "Architecture", "Section", "Maintainer", "Depends", "Description"]
        fields = {}
        for key in keys:
            fields[key] = run(["dpkg-deb", "-f", self.deb, key], check=True).stdout.decode("utf-8").rstrip("\n")
        expected = {"Package": "lolrank-cli", "Version": self.version, "Architecture": self.architecture,
                    "Section": "utils"}
        for key, value in expected.items():
            self.check(fields[key] == value, "%s is %s" % (key, value), fields[key])
        self.check(re.fullmatch(r"\S.* <[^@\s<>]+@[^@\s<>]+\.[a-z]+>", fields["Maintainer"]),
                   "Maintainer is a name and an address", fields["Maintainer"])
        depends = [alternative.strip().split()[0] for dependency in fields["Depends"].split(",")
                   for alternative in dependency.split("|")]
        self.check(any(re.fullmatch(r"libcurl[0-9]*(-[a-z0-9]+)?", d) for d in depends),
                   "Depends names libcurl", fields["Depends"])
        summary, _, long_description = fields["Description"].partition("\n")
        self.check(re.search(r"[A-Za-z]{4}", summary) and long_description.strip(),
                   "Description has a summary and a long description", fields["Description"])
        self.check(re.search(r"[\u4e00-\u9fff]", long_description), "the long description has a Chinese line",
                   fields["Description"])

    def contents(self):
        listing = run(["dpkg-deb", "-c", self.deb], check=True).stdout.decode("utf-8")
        files = {}
        for line in listing.splitlines():
            mode, owner, _size, _date, _time, path = line.split(None, 5)
            self.check(owner == "root/root", "%s belongs to root" % path, line)
            if not mode.startswith("d"):
                files[path] = mode
        expected = {"./" + PROGRAM: "-rwxr-xr-x", "./" + MAN_PAGE: "-rw-r--r--", "./" + COMPLETION: "-rw-r--r--",
                    "./" + CHANGELOG: "-rw-r--r--", "./" + COPYRIGHT: "-rw-r--r--"}
        self.check(files == expected, "the package holds the program, the manual page, the completion, the "
                   "changelog and the copyright file", files)

    def lintian(self):
        # -I: the informational tags too, where the hardening ones are.
        result = run(["lintian", "-I", "--tag-display-limit", "0", self.deb], timeout=600)
        tags = re.findall(r"^([EWIPX]): lolrank-cli(?: [a-z]+)?: (\S+)(.*)$", result.stdout.decode("utf-8"),
                          re.MULTILINE)
        log("lintian -I:", "no tags" if not tags else "")
        for severity, tag, rest in tags:
            log("  %s: %s%s" % (severity, tag, rest))
        self.check(result.returncode == 0 or tags, "lintian ran", result)
        self.check(not [t for t in tags if t[0] in "EW"], "lintian finds no error and no warning", tags)
        self.check(not [t for t in tags if t[1].startswith("hardening-")], "lintian finds no hardening tag", tags)

    def changelog(self):
        with gzip.open(os.path.join(self.root, CHANGELOG), "rb") as f:
            text = f.read().decode("utf-8")
        plain = os.path.join(self.work, "changelog")
        with open(plain, "w", encoding="utf-8") as f:
            f.write(text)
        fields = {key: run(["dpkg-parsechangelog", "-l", plain, "--show-field", key], check=True)
                  .stdout.decode("utf-8").strip() for key in ["Source", "Version"]}
        self.check(fields == {"Source": "lolrank-cli", "Version": self.version},
                   "dpkg-parsechangelog reads the changelog's latest entry as lolrank-cli %s" % self.version, fields)
        # Its text is the entry of the version in CHANGELOG.md, item by item.
        with open(os.path.join(ROOT, "CHANGELOG.md"), encoding="utf-8") as f:
            entry = re.search(r"^## \[%s\][^\n]*\n(.*?)(?=^## |\Z)" % re.escape(self.version), f.read(),
                              re.MULTILINE | re.DOTALL)
        if not self.check(entry, "CHANGELOG.md has an entry for %s" % self.version):
            return
        items = re.findall(r"^- (.*(?:\n  .*)*)", entry.group(1), re.MULTILINE)
        words = " ".join(text.split())
        missing = [i for i in items if " ".join(i.replace("`", "").split()) not in words]
        self.check(items and not missing, "the changelog holds every item of the entry in CHANGELOG.md", missing)

    def copyright(self):
        with open(os.path.join(self.root, COPYRIGHT), encoding="utf-8") as f:
            text = f.read()
        with open(os.path.join(ROOT, "LICENSE"), encoding="utf-8") as f:
            license_text = f.read()
        holder = re.search(r"^Copyright \(c\) (.+)$", license_text, re.MULTILINE).group(1)
        terms = " ".join(license_text[license_text.index(holder) + len(holder):].split())
        paragraphs = re.split(r"\n\n+", text.strip())
        self.check(paragraphs[0].startswith("Format: https://www.debian.org/doc/packaging-manuals/"
                                            "copyright-format/1.0/\n"), "the copyright file is machine-readable",
                   paragraphs[0])
        self.check("Files: *\nCopyright: %s\nLicense: Expat" % holder in paragraphs,
                   "the program's own files are %s's, under the MIT (Expat) license" % holder)
        expat = [p for p in paragraphs if p.startswith("License: Expat\n")]
        self.check(len(expat) == 1 and " ".join(expat[0].replace("\n .\n", "\n").split()[2:]) == terms,
                   "the Expat license text is LICENSE's", expat)
        problems = notice_coverage.check(text, self.build_dir, {"app/cli/lolrank-cli": PROGRAM}, ROOT)
        self.check(not problems, "the copyright file has the notice of everything built into the program",
                   "\n".join(problems))

    def unpack(self):
        shutil.rmtree(self.root, ignore_errors=True)
        os.makedirs(self.root)
        run(["dpkg-deb", "-x", self.deb, self.root], check=True)

    def program(self):
        program = os.path.join(self.root, PROGRAM)
        # The query goes straight to the loopback service, whatever proxy or
        # service this shell names.
        environment = {key: value for key, value in os.environ.items()
                       if key.lower() not in ("http_proxy", "all_proxy", "lolrank_service")}
        version = run([program, "--version"], env=environment)
        self.check(version.returncode == 0 and self.version in version.stdout.decode("utf-8").split(),
                   "--version names %s" % self.version, version)
        regions = run([program, "regions"], env=environment)
        lines = regions.stdout.decode("utf-8").splitlines()
        self.regions = [(int(m.group(1)), m.group(2)) for m in
                        (re.fullmatch(r"\s*([0-9]+)\s+(\S.*)", line) for line in lines) if m]
        self.check(regions.returncode == 0 and len(self.regions) == len(lines) and
                   [number for number, _ in self.regions] == list(range(1, 27)),
                   "regions lists the regions numbered 1 to 26", regions)

        port_file = os.path.join(self.work, "service.port")
        if os.path.exists(port_file):
            os.remove(port_file)
        with open(os.path.join(self.work, "service.log"), "w") as service_log:
            service = subprocess.Popen([sys.executable, SERVICE, "--port", "0", "--port-file", port_file,
                                        "--lifetime", "120"], stdout=subprocess.DEVNULL, stderr=service_log)
        try:
            deadline = time.monotonic() + 30
            while not os.path.exists(port_file):
                if service.poll() is not None or time.monotonic() > deadline:
                    raise RuntimeError("the sample rank service did not start (see %s)" % service_log.name)
                time.sleep(0.05)
            with open(port_file) as f:
                port = int(f.read())
            query = run([program, "--service", "127.0.0.1:%d" % port, "艾欧尼亚", "Abc", "疾风剑豪"], env=environment)
            self.check(query.returncode == 0 and query.stdout.decode("utf-8") == QUERY_OUTPUT,
                       "a query prints the box lines of each name", query)
        finally:
            service.terminate()
            service.wait(10)

    def manual_page(self):
        page = os.path.join(self.root, MAN_PAGE)
        environment = dict(os.environ, LANG="C.UTF-8", LC_ALL="C.UTF-8", MANWIDTH="80", MAN_KEEP_FORMATTING="")
        rendered = run(["man", "--warnings", "-l", page], env=environment)
        self.check(rendered.returncode == 0 and not rendered.stderr, "man renders the page without a warning",
                   rendered.stderr.decode("utf-8", "replace"))
        with gzip.open(page, "rb") as f:
            source = f.read()
        groff = run(["groff", "-k", "-Tutf8", "-man", "-ww", "-z"], input=source)
        self.check(groff.returncode == 0 and not groff.stderr, "groff -ww reads the page without a warning",
                   groff.stderr.decode("utf-8", "replace"))

        # Without a terminal man writes plain text; overstrikes are taken out all the same.
        text = re.sub(r".\x08", "", rendered.stdout.decode("utf-8"))
        lines = text.splitlines()
        for heading in ["NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "EXIT STATUS", "ENVIRONMENT", "EXAMPLES"]:
            self.check(heading in lines, "the page has a section %s" % heading)
        for word in OPTIONS + ERROR_CODES + ["LOLRANK_SERVICE", "http_proxy", "HTTP_PROXY", "regions"]:
            self.check(re.search(r"(?<![\w-])%s(?![\w-])" % re.escape(word), text), "the page names %s" % word)
        self.check(re.search(r"lolrank %s\s.*LOLRANK-CLI\(1\)$" % re.escape(self.version), lines[-1]),
                   "the page's footer carries the version", lines[-1])
        for number, item in self.regions:
            self.check(re.search(r"^\s+%d\s+%s\s" % (number, re.escape(item)), text, re.MULTILINE),
                       "the page lists region %d, %s" % (number, item))

    def completion(self):
        items = [item for _, item in self.regions]
        numbers = [str(number) for number, _ in self.regions]
        areas = [item.split(" ")[0] for item in items if " " in item]
        labels = [item.rpartition(" ")[2] for item in items if " " in item]
        escaped = [item.replace(" ", "\\ ") for item in items]
        # (the line up to the cursor, bash's words for it, the text readline
        # completes, the words expected back)
        cases = [
            ("lolrank-cli ", ["lolrank-cli", ""], "", ["regions"] + numbers + escaped + areas + labels),
            ("lolrank-cli 2", ["lolrank-cli", "2"], "2", ["2"] + [str(n) for n in range(20, 27)]),
            ("lolrank-cli 艾欧", ["lolrank-cli", "艾欧"], "艾欧", ["艾欧尼亚", "艾欧尼亚\\ 电信一"]),
            ('lolrank-cli "艾欧', ["lolrank-cli", '"艾欧'], "艾欧", ["艾欧尼亚", "艾欧尼亚 电信一"]),
            ("lolrank-cli 艾欧尼亚\\ 电", ["lolrank-cli", "艾欧尼亚\\ 电"], "艾欧尼亚\\ 电", ["艾欧尼亚\\ 电信一"]),
            ("lolrank-cli 电信十", ["lolrank-cli", "电信十"], "电信十", [l for l in labels if l.startswith("电信十")]),
            ("lolrank-cli 教育", ["lolrank-cli", "教育"], "教育", ["教育网专区"]),
            ("lolrank-cli -", ["lolrank-cli", "-"], "-", OPTIONS),
            ("lolrank-cli --f", ["lolrank-cli", "--f"], "--f", ["--format", "--fail-fast"]),
            ("lolrank-cli --format ", ["lolrank-cli", "--format", ""], "", ["text", "json", "csv"]),
            ("lolrank-cli --format=j", ["lolrank-cli", "--format", "=", "j"], "j", ["json"]),
            ("lolrank-cli --format=", ["lolrank-cli", "--format", "="], "", ["text", "json", "csv"]),
            ("lolrank-cli --jobs 1", ["lolrank-cli", "--jobs", "1"], "1", ["1"] + [str(n) for n in range(10, 17)]),
            ("lolrank-cli --timeout ", ["lolrank-cli", "--timeout", ""], "", []),
            ("lolrank-cli --service 127.0.0.1:8787 教育",
             ["lolrank-cli", "--service", "127.0.0.1", ":", "8787", "教育"], "教育", ["教育网专区"]),
            ("lolrank-cli --service=127.0.0.1:8787 --format csv 1 ",
             ["lolrank-cli", "--service", "=", "127.0.0.1", ":", "8787", "--format", "csv", "1", ""], "", []),
            ("lolrank-cli 1 Abc --ex", ["lolrank-cli", "1", "Abc", "--ex"], "--ex", ["--excel"]),
            ("lolrank-cli regions --", ["lolrank-cli", "regions", "--"], "--", ["--format"]),
            ("lolrank-cli -- -", ["lolrank-cli", "--", "-"], "-", []),
            ("lolrank-cli -- 2", ["lolrank-cli", "--", "2"], "2", ["2"] + [str(n) for n in range(20, 27)]),
            ("lolrank-cli 1 - < na", ["lolrank-cli", "1", "-", "<", "na"], "na", ["names.txt"]),
        ]
        # Each case as bash calls the function: COMP_* set, then WORD and the word before it.
        script = ["source %s" % shlex.quote(os.path.join(self.root, COMPLETION)),
                  "registered=$(complete -p lolrank-cli) || exit 1",
                  "[[ $registered =~ -F\\ ([^ ]+) ]] || exit 1",
                  "function=${BASH_REMATCH[1]}"]
        for line, words, word, _ in cases:
            script += ["COMP_LINE=%s" % shlex.quote(line), "COMP_POINT=${#COMP_LINE}",
                       "COMP_WORDS=(%s)" % " ".join(shlex.quote(w) for w in words),
                       "COMP_CWORD=%d" % (len(words) - 1), "COMPREPLY=()",
                       '"$function" lolrank-cli %s "${COMP_WORDS[COMP_CWORD-1]}"' % shlex.quote(word),
                       "printf '%s\\0' \"${COMPREPLY[@]}\"", "printf '\\1'"]
        scratch = os.path.join(self.work, "completion")
        shutil.rmtree(scratch, ignore_errors=True)
        os.makedirs(scratch)
        for name in ["names.txt", "other.txt"]:
            open(os.path.join(scratch, name), "w").close()
        for locale in ["C.UTF-8", "C"]:
            environment = dict(os.environ, LANG=locale, LC_ALL=locale)
            bash = run(["bash", "--norc", "--noprofile", "-c", "\n".join(script)], cwd=scratch, env=environment)
            if not self.check(bash.returncode == 0 and not bash.stderr,
                              "bash (%s) sources the completion and runs every case" % locale, bash):
                continue
            replies = bash.stdout.decode("utf-8").split("\1")[:-1]
            for (line, _, _, expected), reply in zip(cases, replies):
                got = [w for w in reply.split("\0") if w]
                self.check(sorted(got) == sorted(expected) and len(got) == len(set(got)),
                           "%s: %r completes to %s" % (locale, line, expected), got)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build-dir", default=os.path.join(ROOT, "build", "linux-release"),
                        help="where `cmake --workflow --preset deb` left the package")
    parser.add_argument("--work", help="a scratch folder (default: deb-test in the build directory)")
    args = parser.parse_args()
    build_dir = os.path.abspath(args.build_dir)
    work = os.path.abspath(args.work or os.path.join(build_dir, "deb-test"))
    os.makedirs(work, exist_ok=True)
    checker = Checker(build_dir, work)
    if not os.path.exists(checker.deb):
        log("no %s: make it with `cmake --workflow --preset deb`" % checker.deb)
        return 1
    checker.run_steps(["package_file", "control", "contents", "lintian", "unpack", "changelog", "copyright",
                       "program", "manual_page", "completion"])
    return checker.verdict()


if __name__ == "__main__":
    sys.exit(main())
