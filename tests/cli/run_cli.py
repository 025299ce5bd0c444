#!/usr/bin/env python3
"""lolrank-cli as a script uses it: starts the sample rank service on loopback,
runs the program with each kind of argument, and checks its standard output,
standard error, exit status and every request the service recorded, byte for
byte. A Windows build of the program runs under Wine through tools/wine-run.

    run_cli.py --cli build/linux/app/cli/lolrank-cli --work DIR \\
               [--window-probe PROBE --port N]
    run_cli.py --cli build/windows/app/cli/lolrank-cli.exe --work DIR \\
               --wine-run tools/wine-run DEFAULT_PREFIX

Under Wine the program runs in a prefix of its own (next to $WINEPREFIX, or
DEFAULT_PREFIX, with "-cli" added), in one Wine session held open for the
whole test.

With --window-probe (a build of the window's handlers that asks
127.0.0.1:N), the window's request for the same region and name is set
beside the program's.
"""

import argparse
import csv
import io
import json
import os
import pty
import re
import select
import shlex
import shutil
import socket
import subprocess
import sys
import time

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tools"))
import sample_rank_service  # noqa: E402  (the players it knows, and their values)

SERVICE = os.path.join(ROOT, "tools", "sample_rank_service.py")
WINESERVER = "/usr/lib/wine/wineserver"
README = os.path.join(ROOT, "README.md")
USER_AGENT = ("Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1; KV3ZT; .NET CLR 2.0.50727; "
              ".NET CLR 3.0.04506.648; .NET CLR 3.5.21022)")
KEYS = ["name", "region", "tier", "hidden_score", "ranked_wins", "ranked_win_rate", "last_login", "error",
        "error_code", "http_status", "found"]
LABELS = ["段位 ：", "隐藏分：", "排位胜场：", "排位胜率：", "最近登录："]
REGIONS = ["艾欧尼亚 电信一", "比尔吉沃特 网通一", "祖安 电信二", "诺克萨斯 电信三", "德玛西亚 网通二",
           "班德尔城 电信四", "皮尔特沃夫 电信五", "战争学院 电信六", "弗雷尔卓德 网通三", "巨神峰 电信七",
           "雷瑟守备 电信八", "无畏先锋 网通四", "裁决之地 电信九", "黑色玫瑰 电信十", "暗影岛 电信十一",
           "钢铁烈阳 电信十二", "恕瑞玛 网通五", "均衡教派 电信十三", "水晶之痕 电信十四", "教育网专区",
           "影流 电信十五", "守望之海 电信十六", "扭曲丛林 网通六", "征服之海 电信十七", "卡拉曼达 电信十八",
           "皮城警备 电信十九"]
UNREACHABLE = "无法连接到查询服务器，请稍后再试。"
NOT_GBK = "游戏ID中有 GBK 无法表示的字符，没有查询。"
EMOJI = "\U0001F600"


def log(*parts):
    print("run_cli:", *parts, flush=True)


def time_factor():
    try:
        return max(1.0, float(os.environ.get("LOLRANK_TIME_FACTOR", "1")))
    except ValueError:
        return 1.0


def label_of(region):
    return region.rpartition(" ")[2] if " " in region else ""


def values_of(region, name):
    """The five values the sample service answers with (empty for a player it does not know)."""
    return sample_rank_service.PLAYERS.get((label_of(region), name), ("",) * 5)


def percent(text):
    return "".join("%%%02X" % byte for byte in text.encode("utf-8"))


def body_of(region, name):
    return ("daqu=" + percent(label_of(region)) + "&nickname=" + percent(name)).encode("ascii")


def text_record(region, name):
    lines = ["游戏ID：" + name] + [label + value for label, value in zip(LABELS, values_of(region, name))]
    return "\n".join(lines) + "\n\n"


def known(region, name):
    return (label_of(region), name) in sample_rank_service.PLAYERS


def fields(region, name, error=None, code=None, http_status=None, found=None):
    """A record's fields: the service's answer, or with `error` a failure of kind `code`."""
    if error is None:
        return dict(zip(KEYS, [name, region, *values_of(region, name), None, None, 200, known(region, name)]))
    return dict(zip(KEYS, [name, region, *(None,) * 5, error, code, http_status, found]))


def json_record(region, name, *failure):
    return fields(region, name, *failure)


def csv_cell(value):
    if value is None:
        return ""
    if isinstance(value, bool):
        return "true" if value else "false"
    return str(value)


def csv_row(region, name, *failure):
    return [csv_cell(value) for value in fields(region, name, *failure).values()]


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Service:
    """The sample rank service, recording every request in its own folder."""

    def __init__(self, work, port):
        self.record_dir = os.path.join(work, "requests")
        shutil.rmtree(self.record_dir, ignore_errors=True)
        port_file = os.path.join(work, "service.port")
        if os.path.exists(port_file):
            os.remove(port_file)
        self.log = open(os.path.join(work, "service.log"), "w")
        self.process = subprocess.Popen(
            [sys.executable, SERVICE, "--port", str(port), "--port-file", port_file, "--record-dir",
             self.record_dir, "--lifetime", "900"], stdout=subprocess.DEVNULL, stderr=self.log)
        deadline = time.monotonic() + 30
        while not os.path.exists(port_file):
            if self.process.poll() is not None or time.monotonic() > deadline:
                raise RuntimeError("the sample rank service did not start (see %s)" % self.log.name)
            time.sleep(0.05)
        with open(port_file) as f:
            self.port = int(f.read())
        self.host = "127.0.0.1:%d" % self.port
        self.seen = 0

    def new_requests(self):
        """The requests recorded since the last call, oldest first."""
        names = sorted(os.listdir(self.record_dir)) if os.path.isdir(self.record_dir) else []
        names = [n for n in names if n.endswith(".http")]
        fresh = names[self.seen:]
        self.seen = len(names)
        result = []
        for name in fresh:
            with open(os.path.join(self.record_dir, name), "rb") as f:
                result.append(f.read())
        return result

    def stop(self):
        self.process.terminate()
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.process.kill()
        self.log.close()


class WineSession:
    """One Wine session for all the runs, in a prefix of the test's own. Wine
    starts a session's own processes (services, the desktop, device drivers)
    from the first program of the session, on that program's standard
    streams, and ends them when the last program has gone: every run would
    start them anew, and a notice or crash of theirs would land on the
    standard error of the run under test. Here a first run starts them with
    a log of their own, and the session stays until the test ends."""

    def __init__(self, wine_run, default_prefix, program, work):
        self.prefix = (os.environ.get("WINEPREFIX") or default_prefix) + "-cli"
        os.environ["WINEPREFIX"] = self.prefix
        self.log_path = os.path.join(work, "wine-session.log")
        with open(self.log_path, "wb"):
            pass
        if not os.path.exists(os.path.join(self.prefix, "system.reg")):
            # A prefix made inside a session that is held open leaves that
            # session unable to answer a query: make it first, in a session
            # that ends by itself.
            self.first_run(wine_run, program)
            subprocess.run([WINESERVER, "-w"], stderr=subprocess.DEVNULL)
        # Held open, yet gone by itself some minutes after a test that died.
        subprocess.run([WINESERVER, "-p600"], stderr=subprocess.DEVNULL)  # or open already
        self.first_run(wine_run, program)

    def first_run(self, wine_run, program):
        with open(self.log_path, "ab") as session_log:
            subprocess.run([wine_run, self.prefix, program, "--version"], stdin=subprocess.DEVNULL,
                           stdout=session_log, stderr=session_log, timeout=600 * time_factor(), check=True)

    def end(self):
        subprocess.run([WINESERVER, "-k"], stderr=subprocess.DEVNULL)


class Run:
    def __init__(self, status, out, err, requests):
        self.status, self.out, self.err, self.requests = status, out, err, requests

    def __repr__(self):
        return "exit %r\n--- stdout\n%s\n--- stderr\n%s" % (self.status, self.out.decode("utf-8", "replace"),
                                                            self.err.decode("utf-8", "replace"))


class Tester:
    def __init__(self, args, service):
        self.args, self.service = args, service
        self.failures = 0
        self.timeout = 300 * time_factor()

    def command(self, arguments):
        program = [self.args.cli]
        if self.args.wine_run:
            program = [self.args.wine_run[0], self.args.wine_run[1], self.args.cli]
        return program + arguments

    def run(self, arguments, stdin=b""):
        self.service.new_requests()
        result = subprocess.run(self.command(arguments), input=stdin, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, timeout=self.timeout)
        return Run(result.returncode, result.stdout, result.stderr, self.service.new_requests())

    def query(self, arguments, stdin=b""):
        return self.run(["--service", self.service.host] + arguments, stdin)

    def check(self, condition, what, run=None):
        if not condition:
            self.failures += 1
            log("FAILED:", what)
            if run is not None:
                print(run, flush=True)
        return condition

    def check_requests(self, run, expected):
        """`expected`: (region, name) of each request, in order."""
        if not self.check(len(run.requests) == len(expected),
                          "%d requests recorded, %d expected" % (len(run.requests), len(expected)), run):
            return
        for raw, (region, name) in zip(run.requests, expected):
            self.check_request(raw, body_of(region, name))

    def check_request(self, raw, body):
        """The request is a POST of exactly `body` with the program's own header lines."""
        host = self.service.host
        head, _, got_body = raw.partition(b"\r\n\r\n")
        text = head.decode("latin-1")
        lines = text.split("\r\n")
        self.check(lines[0] == "POST /rank/rank.php HTTP/1.1", "request line %r" % lines[0])
        program_headers = ("\r\nReferer: http://%s/rank/rank.php\r\nAccept: */*\r\nAccept-Language: zh-cn\r\n"
                           "Content-Type: application/x-www-form-urlencoded\r\n" % host)
        self.check(program_headers in text + "\r\n", "the program's header lines, in order, in\n" + text)
        for line in ["Host: " + host, "User-Agent: " + USER_AGENT, "Content-Length: %d" % len(body),
                     "Accept: */*"]:
            self.check(lines.count(line) == 1, "header line %r once in\n%s" % (line, text))
        self.check(not any(line.lower().startswith("cookie:") for line in lines), "no cookie is sent:\n" + text)
        self.check(got_body == body, "body %r, expected %r" % (got_body, body))

    # --- Cases -----------------------------------------------------------------

    def formats(self):
        """Each format for one name and for three, the region given four ways."""
        region = REGIONS[0]
        three = ["Abc", "疾风剑豪", "Nobody"]
        runs = [
            # (format option, region argument, names)
            ([], "1", ["Abc"]),
            (["--format", "json"], "电信一", ["Abc"]),
            (["--format=csv"], "艾欧尼亚", ["Abc"]),
            (["--format", "text"], " 艾欧尼亚 电信一 ", three),
            (["--format=json"], "1", three),
            (["--format", "CSV"], "电信一", three),
        ]
        for option, region_argument, names in runs:
            what = " ".join(option + [repr(region_argument)] + names)
            run = self.query(option + [region_argument] + names)
            self.check(run.status == 0 and run.err == b"", what + ": exit 0, nothing on standard error", run)
            fmt = option[-1].split("=")[-1].lower() if option else "text"
            out = run.out.decode("utf-8", "replace")
            if fmt == "text":
                self.check(out == "".join(text_record(region, n) for n in names), what + ": text records", run)
            elif fmt == "json":
                lines = out.split("\n")
                self.check(lines[-1] == "" and [json.loads(l) for l in lines[:-1]] ==
                           [json_record(region, n) for n in names], what + ": one JSON object a line", run)
            else:
                rows = list(csv.reader(io.StringIO(out, newline="")))
                self.check(rows == [KEYS] + [csv_row(region, n) for n in names], what + ": CSV rows", run)
                self.check(out.count("\r\n") == len(names) + 1 and "\n" not in out.replace("\r\n", ""),
                           what + ": CSV lines end in CR LF", run)
            self.check_requests(run, [(region, n) for n in names])

    def unknown_region(self):
        run = self.query(["电信二十", "Abc"])
        err = run.err.decode("utf-8", "replace")
        self.check(run.status == 2 and run.out == b"", "unknown region: exit 2, nothing on standard output", run)
        self.check(err.startswith("lolrank-cli: 未知的大区：电信二十\n"), "unknown region: says which", run)
        listed = ["%2d  %s" % (i + 1, r) for i, r in enumerate(REGIONS)]
        self.check(all(line in err.split("\n") for line in listed), "unknown region: lists the 26 regions", run)
        self.check(run.requests == [], "unknown region: nothing is sent", run)

    def names_from_input(self):
        run = self.query(["--format", "json", "1", "-"], "Abc\r\n\n疾风剑豪\n".encode("utf-8"))
        records = [json.loads(l) for l in run.out.decode("utf-8").splitlines()]
        self.check(run.status == 0 and records == [json_record(REGIONS[0], n) for n in ("Abc", "疾风剑豪")],
                   "names from standard input, one a line", run)
        self.check_requests(run, [(REGIONS[0], "Abc"), (REGIONS[0], "疾风剑豪")])

    def unreachable(self):
        closed = "127.0.0.1:%d" % free_port()
        run = self.run(["--service", closed, "1", "Abc"])
        self.check(run.status == 3 and run.out == b"", "unreachable: exit 3, no record in text", run)
        self.check(run.err.decode("utf-8", "replace") == "lolrank-cli: Abc: %s: unreachable: %s\n"
                   % (closed, UNREACHABLE), "unreachable: the name, the service, the kind and the window's notice"
                   " on standard error", run)
        run = self.run(["--service", closed, "--format", "json", "2", "Abc", "x"])
        records = [json.loads(l) for l in run.out.decode("utf-8", "replace").splitlines()]
        self.check(run.status == 3 and records == [json_record(REGIONS[1], n, UNREACHABLE, "unreachable")
                                                   for n in ("Abc", "x")],
                   "unreachable: JSON records carry the notice", run)

    def name_gbk_cannot_hold(self):
        names = ["Abc", EMOJI, "疾风剑豪"]
        run = self.query(["--format", "csv", "1"] + names)
        rows = list(csv.reader(io.StringIO(run.out.decode("utf-8", "replace"), newline="")))
        expected = [KEYS, csv_row(REGIONS[0], "Abc"), csv_row(REGIONS[0], EMOJI, NOT_GBK, "unencodable_name"),
                    csv_row(REGIONS[0], "疾风剑豪")]
        self.check(run.status == 1 and rows == expected, "a name GBK cannot hold, in the middle of a batch", run)
        self.check(run.err.decode("utf-8", "replace") == "lolrank-cli: %s: unencodable_name: %s\n" % (EMOJI, NOT_GBK),
                   "a name GBK cannot hold: said on standard error", run)
        self.check_requests(run, [(REGIONS[0], "Abc"), (REGIONS[0], "疾风剑豪")])

    def other_commands(self):
        run = self.run(["regions"])
        self.check(run.status == 0 and run.out.decode("utf-8") ==
                   "".join("%2d  %s\n" % (i + 1, r) for i, r in enumerate(REGIONS)), "regions, numbered", run)
        run = self.run(["--version"])
        self.check(run.status == 0 and re.fullmatch(rb"lolrank-cli \d+\.\d+\.\d+\n", run.out), "--version", run)
        run = self.run(["--help"])
        out = run.out.decode("utf-8", "replace")
        self.check(run.status == 0 and "lolrank-cli regions\n" in out and "--format json" in out, "--help", run)
        run = self.run(["--format", "yaml", "1", "Abc"])
        self.check(run.status == 2 and run.out == b"" and b"text|json|csv" in run.err, "a bad format", run)

    def progress_on_a_terminal(self):
        """Progress goes to standard error when it is a terminal (the other
        cases show that a pipe gets none)."""
        wine = bool(self.args.wine_run)
        master, slave = pty.openpty()
        # Wine makes a console of its own only on a terminal it is started from.
        streams = dict(stdin=slave, stdout=slave) if wine else dict(stdin=subprocess.DEVNULL, stdout=subprocess.PIPE)
        process = subprocess.Popen(self.command(["--service", self.service.host, "1", "Abc", "疾风剑豪"]),
                                   stderr=slave, **streams)
        os.close(slave)
        seen = b""
        deadline = time.monotonic() + self.timeout
        while time.monotonic() < deadline:
            ready, _, _ = select.select([master], [], [], 0.2)
            if ready:
                try:
                    chunk = os.read(master, 65536)
                except OSError:  # the terminal's last writer is gone
                    break
                if not chunk:
                    break
                seen += chunk
            elif process.poll() is not None:
                break
        os.close(master)
        out = process.stdout.read() if process.stdout else b""
        status = process.wait(self.timeout)
        terminal = seen.decode("utf-8", "replace")
        run = Run(status, out, seen, self.service.new_requests())
        self.check(status == 0 and "1/2 Abc" in terminal and "2/2 疾风剑豪" in terminal,
                   "progress on a terminal", run)
        if wine:
            # Written to the console with its wide calls, shown in the terminal's UTF-8.
            self.check("游戏ID：疾风剑豪" in terminal and "段位 ：大师" in terminal,
                       "the records shown on the console", run)
        else:
            self.check(out.decode("utf-8") == text_record(REGIONS[0], "Abc") + text_record(REGIONS[0], "疾风剑豪"),
                       "records on standard output, progress apart", run)

    def readme_examples(self):
        """The README's examples of the command line give what it prints,
        against this service: each "$ command" in the section's indented
        blocks, and the lines below it up to the next one."""
        with open(README, encoding="utf-8") as f:
            text = f.read()
        section = text[text.index("## The command line"):]
        section = section[:section.index("\n## ", 1)]
        examples, current = [], None
        for line in section.split("\n"):
            if line.startswith("    $ "):
                current = (line[6:], [])
                examples.append(current)
            elif current and (line.startswith("    ") or line == ""):
                current[1].append(line[4:])
            else:
                current = None
        self.check(len(examples) >= 2, "the README shows two examples")
        program = "build/linux/app/cli/lolrank-cli"
        for command, output in examples:
            self.check(program in command and "127.0.0.1:8787" in command, "README example runs the program: " + command)
            shell = command.replace(program, shlex.quote(self.args.cli)).replace("127.0.0.1:8787", self.service.host)
            result = subprocess.run(["sh", "-c", shell], cwd=ROOT, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                    timeout=self.timeout)
            got = result.stdout.decode("utf-8", "replace").replace("\r\n", "\n").rstrip("\n")
            run = Run(result.returncode, result.stdout, result.stderr, self.service.new_requests())
            self.check(result.returncode == 0 and got == "\n".join(output).rstrip("\n"),
                       "README example as printed: " + command, run)

    def window_request(self):
        """The program sends the bytes the window sends for the same region and name."""
        for item, name in ((1, "Abc"), (26, "小 明"), (20, "Abc")):
            what = "item %d, %r" % (item, name)
            self.service.new_requests()
            probe = subprocess.run([self.args.window_probe, str(item), name], stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, timeout=self.timeout)
            window_requests = self.service.new_requests()
            run = self.query([str(item), name])
            self.check(len(window_requests) == 1 and window_requests == run.requests,
                       what + ": the window's request and the program's are the same bytes:\n%r\n%r"
                       % (window_requests, run.requests), run)
            box = probe.stdout.decode("utf-8", "replace").replace("\r\n", "\n")
            self.check(probe.returncode == 0 and box == "[英雄联盟隐藏分查询]\n" + run.out.decode("utf-8")[:-1],
                       what + ": the window's box and the program's text are the same lines:\n" + box, run)
            self.check_requests(run, [(REGIONS[item - 1], name)])


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--cli", required=True, help="the program under test")
    parser.add_argument("--work", required=True, help="a folder for the service's records and log")
    parser.add_argument("--wine-run", nargs=2, metavar=("WINE_RUN", "DEFAULT_PREFIX"),
                        help="run the program through tools/wine-run")
    parser.add_argument("--window-probe", help="the headless window's probe, built to ask 127.0.0.1:PORT")
    parser.add_argument("--port", type=int, default=0, help="the port the probe asks (default: any free one)")
    args = parser.parse_args()
    if args.window_probe and not args.port:
        parser.error("--window-probe needs --port")

    work = os.path.abspath(args.work)
    os.makedirs(work, exist_ok=True)
    session = WineSession(args.wine_run[0], args.wine_run[1], args.cli, work) if args.wine_run else None
    service = Service(work, args.port)
    log("sample rank service on", service.host)
    tester = Tester(args, service)
    cases = ["formats", "unknown_region", "names_from_input", "unreachable", "name_gbk_cannot_hold",
             "other_commands", "progress_on_a_terminal"]
    if not args.wine_run:
        cases.append("readme_examples")
    if args.window_probe:
        cases.append("window_request")
    try:
        for case in cases:
            started = time.monotonic()
            before = tester.failures
            try:
                getattr(tester, case)()
            except Exception as error:  # a case that breaks is a failure, the others still run
                tester.failures += 1
                log("FAILED:", case, "raised", repr(error))
            log("%s: %s (%.1f s)" % (case, "ok" if tester.failures == before else "FAILED",
                                     time.monotonic() - started))
    finally:
        service.stop()
        if session:
            session.end()
    log("PASSED" if tester.failures == 0 else "FAILED (%d checks)" % tester.failures)
    return 0 if tester.failures == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
