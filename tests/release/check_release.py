#!/usr/bin/env python3
"""The release as tools/release makes it, checked the way a user, a packager
and a maintainer would check it.

    check_release.py [--work DIR] [--keep-trees]

Makes three releases of the working tree's sources (tools/release --worktree)
in WORK (default build/release-test):

  plain   without keys, in a clean tree kept for the third;
  again   without keys, in a second clean tree: byte for byte the same as plain;
  signed  from plain's tree, without building again, with a throwaway
          code-signing certificate (root, intermediate, signer; made here with
          openssl) and a throwaway minisign key without a password.

and checks: the same bytes twice; SHA256SUMS covers every file and its
minisign signature verifies; both executables of the signed zip verify
against the throwaway root with osslsigncode (SHA-256, the intermediate
carried in the signature, the signing time SOURCE_DATE_EPOCH); each detached
signature, attached to the executable of the other clean tree, gives the
signed file byte for byte, and signing again gives the same bytes; the Scoop
and winget manifests hold what their public schemas require and the zip's
hash; the zip's notices cover everything its link maps and headers show. It
also gives tools/release wrong input (a non-empty OUTDIR, a wrong or missing
password, a certificate without the code-signing usage, ...) and checks for
exit status 2, a message and nothing left behind. No network is used.

The plain release stays in WORK/plain for tools/check-product --release; the
clean trees are removed unless --keep-trees.
"""

import argparse
import datetime
import hashlib
import importlib.machinery
import importlib.util
import json
import os
import re
import shutil
import subprocess
import sys
import time
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import notice_coverage  # noqa: E402
from step_checks import StepChecker, project_version  # noqa: E402

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
RELEASE = os.path.join(ROOT, "tools", "release")
URL_BASE = "https://downloads.example.net/lolrank/releases"
MAX_WINDOW_EXE = 256 * 1024

# What the public schemas of the manifests require (no network here, so they
# are written down). winget, manifest schema 1.6.0, from microsoft/winget-cli:
#   schemas/JSON/manifests/v1.6.0/manifest.version.1.6.0.json (commit 0ce74dac)
#   schemas/JSON/manifests/v1.6.0/manifest.installer.1.6.0.json (commit 0ed068f7)
#   schemas/JSON/manifests/v1.6.0/manifest.defaultLocale.1.6.0.json (commit 07263a45)
# and Scoop's app manifest schema, schema.json of ScoopInstaller/Scoop (commit 918ba4ec).
WINGET_REQUIRED = {
    "version": ["PackageIdentifier", "PackageVersion", "DefaultLocale", "ManifestType", "ManifestVersion"],
    "installer": ["PackageIdentifier", "PackageVersion", "Installers", "ManifestType", "ManifestVersion"],
    "defaultLocale": ["PackageIdentifier", "PackageVersion", "PackageLocale", "Publisher", "PackageName",
                      "License", "ShortDescription", "ManifestType", "ManifestVersion"],
}
WINGET_INSTALLER_REQUIRED = ["Architecture", "InstallerUrl", "InstallerSha256"]
WINGET_PATTERNS = {
    "PackageIdentifier": r"^[^\.\s\\/:\*\?\"<>\|\x01-\x1f]{1,32}(\.[^\.\s\\/:\*\?\"<>\|\x01-\x1f]{1,32}){1,7}$",
    "PackageVersion": r"^[^\\/:\*\?\"<>\|\x01-\x1f]+$",
    "DefaultLocale": r"^([a-zA-Z]{2,3}|[iI]-[a-zA-Z]+|[xX]-[a-zA-Z]{1,8})(-[a-zA-Z]{1,8})*$",
    "PackageLocale": r"^([a-zA-Z]{2,3}|[iI]-[a-zA-Z]+|[xX]-[a-zA-Z]{1,8})(-[a-zA-Z]{1,8})*$",
    "ManifestVersion": r"^[0-9]{1,5}(\.[0-9]{1,5}){2}$",
    "InstallerUrl": r"^([Hh][Tt][Tt][Pp][Ss]?)://.+$",
    "InstallerSha256": r"^[A-Fa-f0-9]{64}$",
    "PackageUrl": r"^([Hh][Tt][Tt][Pp][Ss]?)://.+$",
    "PublisherUrl": r"^([Hh][Tt][Tt][Pp][Ss]?)://.+$",
}
WINGET_LENGTHS = {"Publisher": (2, 256), "PackageName": (2, 256), "License": (3, 512),
                  "ShortDescription": (3, 256), "PortableCommandAlias": (1, 40), "RelativeFilePath": (1, 512)}
WINGET_ENUMS = {"Architecture": {"x86", "x64", "arm", "arm64", "neutral"},
                "InstallerType": {"msix", "msi", "appx", "exe", "zip", "inno", "nullsoft", "wix", "burn", "pwa",
                                  "portable"},
                "NestedInstallerType": {"msix", "msi", "appx", "exe", "inno", "nullsoft", "wix", "burn", "portable"}}
SCOOP_REQUIRED = ["version", "homepage", "license"]
SCOOP_PROPERTIES = {"$schema", "_comment", "##", "architecture", "autoupdate", "bin", "persist", "checkver", "cookie",
                    "depends", "description", "env_add_path", "env_set", "extract_dir", "extract_to", "hash",
                    "homepage", "innosetup", "installer", "license", "msi", "notes", "post_install",
                    "post_uninstall", "pre_install", "pre_uninstall", "psmodule", "shortcuts", "suggest",
                    "uninstaller", "url", "version"}
SCOOP_HASH = r"^([a-fA-F0-9]{64}|(sha1|sha256|sha512|md5):([a-fA-F0-9]{32}|[a-fA-F0-9]{40}|[a-fA-F0-9]{64}|" \
             r"[a-fA-F0-9]{128}))$"


def log(*parts):
    print("check_release:", *parts, flush=True)


def run(command, **kwargs):
    kwargs.setdefault("timeout", 1800)
    return subprocess.run(command, capture_output=True, text=True, **kwargs)


def sha256(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()



def release_tool():
    """tools/release as a module, to sign the way it signs."""
    loader = importlib.machinery.SourceFileLoader("release_tool", RELEASE)
    module = importlib.util.module_from_spec(importlib.util.spec_from_loader("release_tool", loader))
    loader.exec_module(module)
    return module


class Checker(StepChecker):
    def __init__(self, work):
        super().__init__(log)
        self.work = work
        self.version = project_version()
        self.zip = "lolrank-%s-win32.zip" % self.version
        self.folder = self.zip[:-4]
        self.epoch = int(os.environ.get("SOURCE_DATE_EPOCH") or
                         run(["git", "-C", ROOT, "log", "-1", "--format=%ct"], check=True).stdout)
        self.keys = os.path.join(work, "keys")
        self.plain, self.again, self.signed = (os.path.join(work, n) for n in ("plain", "again", "signed"))
        self.trees = [os.path.join(work, "tree-1"), os.path.join(work, "tree-2")]

    def release(self, outdir, *options):
        result = run([sys.executable, RELEASE, outdir, "--worktree", "--url-base", URL_BASE, *options])
        for line in (result.stdout + result.stderr).splitlines():
            log("  " + line)
        return result

    # --- The throwaway keys ---------------------------------------------------

    def make_keys(self):
        os.makedirs(self.keys)
        k = lambda name: os.path.join(self.keys, name)  # noqa: E731
        extensions = k("extensions.cnf")
        with open(extensions, "w") as f:
            f.write("[intermediate]\nbasicConstraints = critical, CA:true, pathlen:0\n"
                    "keyUsage = critical, keyCertSign, cRLSign\nsubjectKeyIdentifier = hash\n"
                    "authorityKeyIdentifier = keyid\n"
                    "[signer]\nbasicConstraints = critical, CA:false\nkeyUsage = critical, digitalSignature\n"
                    "extendedKeyUsage = codeSigning\nsubjectKeyIdentifier = hash\nauthorityKeyIdentifier = keyid\n"
                    "[server]\nbasicConstraints = critical, CA:false\nkeyUsage = critical, digitalSignature\n"
                    "extendedKeyUsage = serverAuth\n")

        def openssl(*args):
            run(["openssl", *args], check=True)

        for root in ("root", "other-root"):
            openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", k(root + ".key"), "-out",
                    k(root + ".pem"), "-subj", "/CN=lolrank test %s" % root, "-days", "3",
                    "-addext", "basicConstraints=critical,CA:true", "-addext", "keyUsage=critical,keyCertSign,cRLSign")
        for name, issuer, section in (("intermediate", "root", "intermediate"), ("signer", "intermediate", "signer"),
                                      ("server", "intermediate", "server")):
            openssl("req", "-newkey", "rsa:2048", "-nodes", "-keyout", k(name + ".key"), "-out", k(name + ".csr"),
                    "-subj", "/CN=lolrank test %s" % name)
            openssl("x509", "-req", "-in", k(name + ".csr"), "-CA", k(issuer + ".pem"), "-CAkey", k(issuer + ".key"),
                    "-set_serial", str(len(name)), "-out", k(name + ".pem"), "-days", "3", "-extfile", extensions,
                    "-extensions", section)
        with open(k("password"), "w") as f:
            f.write("a throwaway password\n")
        with open(k("wrong-password"), "w") as f:
            f.write("not the password\n")
        # The chain up to the root: the signature carries it, and tools/release
        # can attach the detached signature back with the root trusted.
        with open(k("chain.pem"), "w") as f:
            f.write(open(k("intermediate.pem")).read() + open(k("root.pem")).read())
        for name in ("signer", "server"):
            openssl("pkcs12", "-export", "-inkey", k(name + ".key"), "-in", k(name + ".pem"), "-certfile",
                    k("chain.pem"), "-passout", "file:" + k("password"), "-out", k(name + ".p12"))
        run(["minisign", "-G", "-W", "-p", k("minisign.pub"), "-s", k("minisign.key")], check=True)

    # --- Wrong input ----------------------------------------------------------

    def wrong_input(self):
        k = lambda name: os.path.join(self.keys, name)  # noqa: E731
        # (case, extra options, what the message says, a file already in OUTDIR)
        cases = [
            ("an OUTDIR that is not empty", [], "not empty", "old-release.txt"),
            ("a wrong password", ["--sign-pkcs12", k("signer.p12"), "--sign-password-file", k("wrong-password")],
             "password", None),
            ("a missing password file", ["--sign-pkcs12", k("signer.p12"), "--sign-password-file", k("none")],
             "does not exist", None),
            ("a certificate without a password file", ["--sign-pkcs12", k("signer.p12")], "go together", None),
            ("a certificate without the code-signing usage",
             ["--sign-pkcs12", k("server.p12"), "--sign-password-file", k("password")], "code signing", None),
            ("a minisign key that is not one", ["--minisign-key", k("password")], "not a minisign secret key",
             None),
            ("a time stamp server without a certificate", ["--timestamp-url", "http://127.0.0.1:9/"],
             "needs --sign-pkcs12", None),
        ]
        for i, (case, options, message, existing) in enumerate(cases):
            outdir = os.path.join(self.work, "wrong-%d" % i)
            if existing:
                os.makedirs(outdir)
                open(os.path.join(outdir, existing), "w").close()
            result = self.release(outdir, *options)
            left = sorted(os.listdir(outdir)) if os.path.isdir(outdir) else None
            self.check(result.returncode == 2 and message in result.stderr and
                       left == ([existing] if existing else None),
                       "%s: exit status 2, a message that says %r, nothing made" % (case, message),
                       (result.returncode, result.stderr.strip(), left))

    # --- The three releases ---------------------------------------------------

    def make_releases(self):
        for outdir, tree in ((self.plain, self.trees[0]), (self.again, self.trees[1])):
            started = time.monotonic()
            result = self.release(outdir, "--keep-tree", tree)
            self.check(result.returncode == 0, "tools/release %s from a clean tree" % os.path.basename(outdir))
            log("%s: %.0f s" % (os.path.basename(outdir), time.monotonic() - started))
        started = time.monotonic()
        k = lambda name: os.path.join(self.keys, name)  # noqa: E731
        result = self.release(self.signed, "--tree", self.trees[0], "--sign-pkcs12", k("signer.p12"),
                              "--sign-password-file", k("password"), "--minisign-key", k("minisign.key"))
        self.check(result.returncode == 0, "tools/release signed, from the first tree")
        log("signed: %.0f s" % (time.monotonic() - started))

    def same_bytes(self):
        names = sorted(os.listdir(self.plain))
        self.check(names == sorted(os.listdir(self.again)), "two clean trees give the same files",
                   (names, sorted(os.listdir(self.again))))
        differ = [n for n in names if os.path.exists(os.path.join(self.again, n)) and
                  sha256(os.path.join(self.plain, n)) != sha256(os.path.join(self.again, n))]
        self.check(not differ, "two clean trees give the same bytes", differ)

    def sums(self):
        deb = "lolrank-cli_%s_%s.deb" % (self.version, run(["dpkg", "--print-architecture"]).stdout.strip())
        artifacts = {self.zip, deb, "lolrank.json", "Zantorel.LolRank.yaml", "Zantorel.LolRank.installer.yaml",
                     "Zantorel.LolRank.locale.zh-CN.yaml"}
        signatures = {"%s.%s.sig" % (self.folder, exe) for exe in ("lolrank.exe", "lolrank-cli.exe")}
        for outdir, expected, extra in ((self.plain, artifacts, set()),
                                        (self.signed, artifacts | signatures, {"SHA256SUMS.minisig"})):
            names = set(os.listdir(outdir))
            self.check(names == expected | extra | {"SHA256SUMS"}, "%s holds the release's files" % outdir,
                       sorted(names))
            with open(os.path.join(outdir, "SHA256SUMS")) as f:
                listed = dict(reversed(line.split("  ", 1)) for line in f.read().splitlines())
            self.check(set(listed) == expected, "SHA256SUMS of %s lists every artifact" % outdir, sorted(listed))
            result = run(["sha256sum", "--strict", "-c", "SHA256SUMS"], cwd=outdir)
            self.check(result.returncode == 0, "sha256sum -c SHA256SUMS passes in %s" % outdir, result.stdout)

    def minisign(self):
        pub = os.path.join(self.keys, "minisign.pub")
        result = run(["minisign", "-V", "-p", pub, "-m", os.path.join(self.signed, "SHA256SUMS")])
        self.check(result.returncode == 0 and "Signature and comment signature verified" in result.stdout,
                   "minisign -V accepts SHA256SUMS with the release key", result)
        tampered = os.path.join(self.work, "SHA256SUMS")
        with open(os.path.join(self.signed, "SHA256SUMS")) as f:
            text = f.read()
        with open(tampered, "w") as f:
            f.write(text.replace(text[:4], "0000", 1))
        result = run(["minisign", "-V", "-p", pub, "-m", tampered, "-x",
                      os.path.join(self.signed, "SHA256SUMS.minisig")])
        self.check(result.returncode != 0, "minisign -V rejects a changed SHA256SUMS", result)

    def zip_member(self, outdir, name):
        with zipfile.ZipFile(os.path.join(outdir, self.zip)) as z:
            return z.read(self.folder + "/" + name)

    def signatures(self):
        k = lambda name: os.path.join(self.keys, name)  # noqa: E731
        scratch = os.path.join(self.work, "signatures")
        os.makedirs(scratch)
        tool = release_tool()
        moment = datetime.datetime.fromtimestamp(self.epoch, datetime.timezone.utc)
        signing_time = "%s %2d %s %d GMT" % (moment.strftime("%b"), moment.day, moment.strftime("%H:%M:%S"),
                                             moment.year)  # as OpenSSL prints a time
        for exe in ("lolrank.exe", "lolrank-cli.exe"):
            signed = os.path.join(scratch, "signed-" + exe)
            unsigned = os.path.join(scratch, "unsigned-" + exe)
            other_tree = os.path.join(scratch, "other-tree-" + exe)
            with open(signed, "wb") as f:
                f.write(self.zip_member(self.signed, exe))
            with open(unsigned, "wb") as f:
                f.write(self.zip_member(self.plain, exe))
            with open(other_tree, "wb") as f:
                f.write(self.zip_member(self.again, exe))
            verify = run(["osslsigncode", "verify", "-CAfile", k("root.pem"), "-in", signed])
            self.check(verify.returncode == 0 and "Signature verification: ok" in verify.stdout,
                       "%s verifies against the throwaway root, through the intermediate it carries" % exe,
                       verify.stdout + verify.stderr)
            self.check(re.search(r"Message digest algorithm\s*: SHA256", verify.stdout) and
                       "Subject: /CN=lolrank test signer" in verify.stdout,
                       "%s is signed with SHA-256 by the signer's certificate" % exe, verify.stdout)
            self.check(("Signing time: %s" % signing_time) in verify.stdout and
                       "Timestamp is not available" in verify.stdout,
                       "%s was signed at SOURCE_DATE_EPOCH (%s), without a time stamp" % (exe, signing_time),
                       verify.stdout)
            other = run(["osslsigncode", "verify", "-CAfile", k("other-root.pem"), "-in", signed])
            self.check(other.returncode != 0, "%s does not verify against another root" % exe, other.stdout)
            # A user's check: the detached signature on an unsigned build of
            # their own (here the second clean tree's) gives the signed file.
            signature = os.path.join(self.signed, "%s.%s.sig" % (self.folder, exe))
            attached = os.path.join(scratch, "attached-" + exe)
            result = run(["osslsigncode", "attach-signature", "-sigin", signature, "-CAfile", k("root.pem"),
                          "-in", other_tree, "-out", attached])
            self.check(result.returncode == 0 and open(attached, "rb").read() == open(signed, "rb").read(),
                       "%s: the detached signature on the other tree's build gives the signed file, byte for byte"
                       % exe, result.stdout + result.stderr)
            again = os.path.join(scratch, "signed-again-" + exe)
            tool.sign(unsigned, again, k("signer.p12"), k("password"), self.epoch, None, tool.home_page(ROOT))
            self.check(open(again, "rb").read() == open(signed, "rb").read(),
                       "%s signed again gives the same bytes" % exe)
        size = len(self.zip_member(self.signed, "lolrank.exe"))
        self.check(size <= MAX_WINDOW_EXE, "the signed lolrank.exe is %d bytes, at most 256 KiB" % size)
        # Signing changes the executables and nothing else.
        for name in ("README.txt", "LICENSE.txt", "THIRD-PARTY-NOTICES.txt"):
            self.check(self.zip_member(self.signed, name) == self.zip_member(self.plain, name),
                       "%s is the same in the signed and the plain zip" % name)
        deb = [n for n in os.listdir(self.plain) if n.endswith(".deb")][0]
        self.check(sha256(os.path.join(self.signed, deb)) == sha256(os.path.join(self.plain, deb)),
                   "the signed release's Debian package is the plain one")

    def manifests(self):
        try:
            import yaml
        except ImportError:
            self.check(False, "PyYAML reads the winget manifests (tools/setup installs python3-yaml)")
            return
        for outdir in (self.plain, self.signed):
            zip_hash = sha256(os.path.join(outdir, self.zip))
            url = URL_BASE + "/" + self.zip
            with zipfile.ZipFile(os.path.join(outdir, self.zip)) as z:
                in_zip = set(z.namelist())
            with open(os.path.join(outdir, "lolrank.json"), encoding="utf-8") as f:
                scoop = json.load(f)
            problems = ["no %s" % key for key in SCOOP_REQUIRED if key not in scoop]
            problems += ["%s is not a Scoop property" % key for key in scoop if key not in SCOOP_PROPERTIES]
            if "url" not in scoop and not any("url" in a for a in scoop.get("architecture", {}).values()):
                problems.append("no url, at the top or per architecture")
            if not re.match(r"^[\w\.\-+_]+$", scoop.get("version", "")):
                problems.append("version %r" % scoop.get("version"))
            if not re.match(SCOOP_HASH, scoop.get("hash", "")):
                problems.append("hash %r" % scoop.get("hash"))
            if not all(isinstance(s, list) and 2 <= len(s) <= 4 for s in scoop.get("shortcuts", [None])):
                problems.append("shortcuts %r" % scoop.get("shortcuts"))
            expected = {"version": self.version, "license": "MIT", "url": url, "hash": zip_hash,
                        "bin": "lolrank-cli.exe", "extract_dir": self.folder}
            problems += ["%s is %r, not %r" % (k, scoop.get(k), v) for k, v in expected.items() if scoop.get(k) != v]
            if not [s for s in scoop.get("shortcuts", []) if s[0] == "lolrank.exe"]:
                problems.append("no shortcut for lolrank.exe")
            if not scoop.get("description") or not re.match(r"^https?://", scoop.get("homepage", "")):
                problems.append("no description or homepage")
            self.check(not problems, "the Scoop manifest of %s holds what Scoop's schema and the release ask" %
                       outdir, problems)

            documents = {}
            for kind, name in (("version", "Zantorel.LolRank.yaml"), ("installer", "Zantorel.LolRank.installer.yaml"),
                               ("defaultLocale", "Zantorel.LolRank.locale.zh-CN.yaml")):
                with open(os.path.join(outdir, name), encoding="utf-8") as f:
                    documents[kind] = yaml.safe_load(f)
            problems = []
            for kind, document in documents.items():
                problems += ["%s: no %s" % (kind, key) for key in WINGET_REQUIRED[kind] if key not in document]
                if document.get("ManifestType") != kind:
                    problems.append("%s: ManifestType %r" % (kind, document.get("ManifestType")))
                version = tuple(int(n) for n in str(document.get("ManifestVersion", "0.0.0")).split("."))
                if version < (1, 6, 0):
                    problems.append("%s: ManifestVersion %s, older than 1.6.0" % (kind, version))
                for key, value in document.items():
                    if key in WINGET_PATTERNS and not (isinstance(value, str) and re.match(WINGET_PATTERNS[key], value)):
                        problems.append("%s: %s %r does not match the schema" % (kind, key, value))
                    if key in WINGET_LENGTHS and not (isinstance(value, str) and
                                                      WINGET_LENGTHS[key][0] <= len(value) <= WINGET_LENGTHS[key][1]):
                        problems.append("%s: %s %r has the wrong length" % (kind, key, value))
                if (document.get("PackageIdentifier"), document.get("PackageVersion")) != \
                        ("Zantorel.LolRank", self.version):
                    problems.append("%s: identifier and version %r" % (kind, (document.get("PackageIdentifier"),
                                                                             document.get("PackageVersion"))))
            installer = documents["installer"]
            if documents["version"].get("DefaultLocale") != documents["defaultLocale"].get("PackageLocale"):
                problems.append("DefaultLocale is not the locale manifest's PackageLocale")
            for entry in installer.get("Installers") or [{}]:
                problems += ["installer: an installer has no %s" % key for key in WINGET_INSTALLER_REQUIRED
                             if key not in entry]
                for key in ("InstallerUrl", "InstallerSha256"):
                    if key in entry and not re.match(WINGET_PATTERNS[key], entry[key]):
                        problems.append("installer: %s %r" % (key, entry[key]))
                merged = dict(installer, **entry)
                # "InstallerType is required in either root level or individual Installer level."
                for key in ("Architecture", "InstallerType", "NestedInstallerType"):
                    if merged.get(key) not in WINGET_ENUMS[key]:
                        problems.append("installer: %s %r" % (key, merged.get(key)))
                expected = {"Architecture": "x86", "InstallerType": "zip", "NestedInstallerType": "portable",
                            "InstallerUrl": url}
                problems += ["installer: %s is %r, not %r" % (k, merged.get(k), v) for k, v in expected.items()
                             if merged.get(k) != v]
                if str(merged.get("InstallerSha256", "")).lower() != zip_hash:
                    problems.append("installer: InstallerSha256 is not the zip's SHA-256")
                files = merged.get("NestedInstallerFiles") or []
                paths = {f.get("RelativeFilePath", "").replace("\\", "/"): f for f in files}
                for exe in ("lolrank.exe", "lolrank-cli.exe"):
                    path = self.folder + "/" + exe
                    if path not in paths or path not in in_zip:
                        problems.append("installer: NestedInstallerFiles does not name %s as the zip holds it" % path)
                if paths.get(self.folder + "/lolrank-cli.exe", {}).get("PortableCommandAlias") != "lolrank-cli":
                    problems.append("installer: lolrank-cli.exe has no PortableCommandAlias lolrank-cli")
                for f in files:
                    problems += ["installer: a nested file %s %r has the wrong length" % (key, f[key])
                                 for key in ("RelativeFilePath", "PortableCommandAlias")
                                 if key in f and not WINGET_LENGTHS[key][0] <= len(f[key]) <= WINGET_LENGTHS[key][1]]
            self.check(not problems, "the winget manifests of %s hold what the 1.6.0 schemas and the release ask" %
                       outdir, problems)

    def notices(self):
        text = self.zip_member(self.plain, "THIRD-PARTY-NOTICES.txt").decode("utf-8-sig")
        problems = notice_coverage.check(text, os.path.join(self.trees[0], "build", "windows"),
                                         {"app/lolrank.exe": "lolrank.exe", "app/cli/lolrank-cli.exe": "lolrank-cli.exe"},
                                         self.trees[0])
        self.check(not problems, "the zip's notices cover everything built into the two executables",
                   "\n".join(problems))
        license_text = self.zip_member(self.plain, "LICENSE.txt").replace(b"\r\n", b"\n")
        with open(os.path.join(ROOT, "LICENSE"), "rb") as f:
            self.check(license_text == f.read(), "the zip's LICENSE.txt is the project's LICENSE")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--work", default=os.path.join(ROOT, "build", "release-test"))
    parser.add_argument("--keep-trees", action="store_true")
    args = parser.parse_args()
    work = os.path.abspath(args.work)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    checker = Checker(work)
    steps = ["make_keys", "wrong_input", "make_releases", "same_bytes", "sums", "minisign", "signatures",
             "manifests", "notices"]
    checker.run_steps(steps, stop_if_failed=["make_releases"])
    if not args.keep_trees:
        for tree in checker.trees:
            shutil.rmtree(tree, ignore_errors=True)
    return checker.verdict()


if __name__ == "__main__":
    sys.exit(main())
