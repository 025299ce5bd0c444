#!/usr/bin/env python3
"""lolrank-cli as a script uses it: starts the sample rank service on loopback
(with its misbehaving players), runs the program with each kind of argument,
and checks its standard output, standard error, exit status and every request
the service recorded, byte for byte. A Windows build of the program runs
under Wine through tools/wine-run.

    run_cli.py --cli build/linux/app/cli/lolrank-cli --work DIR \\
               [--window-probe PROBE --port N]
    run_cli.py --cli build/windows/app/cli/lolrank-cli.exe --work DIR \\
               --wine-run tools/wine-run DEFAULT_PREFIX --ctrl-c-helper HELPER.exe

Under Wine the program runs in a prefix of its own (next to $WINEPREFIX, or
DEFAULT_PREFIX, with "-cli" added), in one Wine session held open for the
whole test.

With --window-probe (a build of the window's handlers that asks
127.0.0.1:N), the window's request for the same region and name is set
beside the program's. Under Wine, --ctrl-c-helper (tests/cli/ctrl_c_helper.cpp)
presses Ctrl+C at a console of the program's own.
"""

import argparse
import csv
import fcntl
import io
import json
import os
import pty
import re
import select
import shlex
import shutil
import signal
import socket
import struct
import subprocess
import sys
import termios
import threading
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
TOO_SLOW = "查询服务器没有及时回复，请稍后再试。"
INCOMPLETE = "查询服务器的回复不完整，请稍后再试。"
EMOJI = "\U0001F600"
# What the program reads from the environment; a test run sets them itself.
ENVIRONMENT = ["LOLRANK_SERVICE", "http_proxy", "HTTP_PROXY", "no_proxy", "NO_PROXY"]
# A service name only the test's proxy knows: a request that reaches the
# service under it went through the proxy.
PROXIED_SERVICE = "rank.proxied.test"


def http_error(status):
    return "查询服务器出错（HTTP %d），请稍后再试。" % status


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
        if name in ("slow", "error500"):  # misbehaving players that still answer with values
            return dict(zip(KEYS, [name, region, *sample_rank_service.HOSTILE_VALUES, None, None,
                                   500 if name == "error500" else 200, True]))
        return dict(zip(KEYS, [name, region, *values_of(region, name), None, None, 200, known(region, name)]))
    return dict(zip(KEYS, [name, region, *(None,) * 5, error, code, http_status, found]))


def json_lines(out):
    """Standard output as JSON Lines: the records, and whether every line was whole."""
    text = out.decode("utf-8", "replace")
    lines = text.split("\n")
    try:
        return [json.loads(line) for line in lines[:-1]], lines[-1] == ""
    except ValueError:
        return None, False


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
        # The players that misbehave are there too; the others answer as ever.
        self.slow_seconds = 3 * time_factor()
        self.process = subprocess.Popen(
            [sys.executable, SERVICE, "--port", str(port), "--port-file", port_file, "--record-dir",
             self.record_dir, "--lifetime", "900", "--hostile", "--slow-seconds", str(self.slow_seconds),
             "--silent-seconds", "120"], stdout=subprocess.DEVNULL, stderr=self.log)
        deadline = time.monotonic() + 30
        while not os.path.exists(port_file):
            if self.process.poll() is not None or time.monotonic() > deadline:
                raise RuntimeError("the sample rank service did not start (see %s)" % self.log.name)
            time.sleep(0.05)
        with open(port_file) as f:
            self.port = int(f.read())
        self.host = "127.0.0.1:%d" % self.port
        self.seen = 0

    def recorded(self):
        """How many requests have been recorded so far."""
        names = os.listdir(self.record_dir) if os.path.isdir(self.record_dir) else []
        return len([n for n in names if n.endswith(".http")])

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


class Proxy:
    """A small HTTP proxy on loopback. It takes a request in absolute form
    ("POST http://host/path HTTP/1.1"), notes its request line, and sends it
    on to the sample rank service whatever host it names, in origin form; the
    answer goes back as it comes, and the connection closes after it."""

    def __init__(self, service_port):
        self.service_port = service_port
        self.listener = socket.socket()
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(16)
        self.port = self.listener.getsockname()[1]
        self.address = "127.0.0.1:%d" % self.port
        self.lock = threading.Lock()
        self.lines = []
        threading.Thread(target=self.accept, daemon=True).start()

    def accept(self):
        while True:
            try:
                client, _ = self.listener.accept()
            except OSError:
                return
            threading.Thread(target=self.serve, args=(client,), daemon=True).start()

    def serve(self, client):
        with client:
            client.settimeout(60)
            data = b""
            try:
                while b"\r\n\r\n" not in data:
                    chunk = client.recv(65536)
                    if not chunk:
                        return
                    data += chunk
                head, _, body = data.partition(b"\r\n\r\n")
                lines = head.decode("latin-1").split("\r\n")
                length = 0
                for line in lines[1:]:
                    name, _, value = line.partition(":")
                    if name.strip().lower() == "content-length":
                        length = int(value.strip())
                while len(body) < length:
                    chunk = client.recv(65536)
                    if not chunk:
                        return
                    body += chunk
                with self.lock:
                    self.lines.append(lines[0])
                method, target, version = lines[0].split(" ")
                match = re.fullmatch(r"http://[^/]+(/.*)", target)
                if not match:
                    client.sendall(b"HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")
                    return
                request = ("\r\n".join(["%s %s %s" % (method, match.group(1), version)] + lines[1:]) + "\r\n\r\n")
                with socket.create_connection(("127.0.0.1", self.service_port), timeout=60) as upstream:
                    upstream.sendall(request.encode("latin-1") + body)
                    while True:
                        chunk = upstream.recv(65536)
                        if not chunk:
                            break
                        client.sendall(chunk)
            except OSError:
                pass

    def take(self):
        """The request lines seen since the last call."""
        with self.lock:
            lines, self.lines = self.lines, []
        return lines

    def stop(self):
        self.listener.close()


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

    def run(self, arguments, stdin=b"", env=None):
        """Runs the program to its end; `env` adds to (or, with None values, takes from) the environment."""
        self.service.new_requests()
        result = subprocess.run(self.command(arguments), input=stdin, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, timeout=self.timeout, env=self.environment(env))
        return Run(result.returncode, result.stdout, result.stderr, self.service.new_requests())

    def query(self, arguments, stdin=b"", env=None):
        return self.run(["--service", self.service.host] + arguments, stdin, env)

    @staticmethod
    def environment(env):
        environment = dict(os.environ)
        for key, value in (env or {}).items():
            if value is None:
                environment.pop(key, None)
            else:
                environment[key] = value
        return environment

    def start(self, arguments, stdin=subprocess.PIPE, **streams):
        """Starts the program against the service, its output on pipes."""
        self.service.new_requests()
        streams.setdefault("stdout", subprocess.PIPE)
        streams.setdefault("stderr", subprocess.PIPE)
        return subprocess.Popen(self.command(["--service", self.service.host] + arguments), stdin=stdin,
                                **streams)

    def wait_for(self, condition, process=None):
        """Polls `condition` until it holds (True) or time is up or `process` has ended (False)."""
        deadline = time.monotonic() + self.timeout
        while time.monotonic() < deadline:
            if condition():
                return True
            if process is not None and process.poll() is not None:
                return condition()
            time.sleep(0.02)
        return False

    def read_line(self, stream, process):
        """The next line the process writes to `stream` (a pipe), or what came before it ended."""
        line = b""
        deadline = time.monotonic() + self.timeout
        while not line.endswith(b"\n") and time.monotonic() < deadline:
            ready, _, _ = select.select([stream], [], [], 0.1)
            if ready:
                byte = os.read(stream.fileno(), 1)
                if not byte:
                    break
                line += byte
            elif process.poll() is not None and not select.select([stream], [], [], 0)[0]:
                break
        return line

    def check(self, condition, what, run=None):
        if not condition:
            self.failures += 1
            log("FAILED:", what)
            if run is not None:
                print(run, flush=True)
        return condition

    def check_requests(self, run, expected, ordered=False):
        """`expected`: (region, name) of each request; in that order when `ordered`
        (names asked at once may arrive in any order)."""
        if not self.check(len(run.requests) == len(expected),
                          "%d requests recorded, %d expected" % (len(run.requests), len(expected)), run):
            return
        bodies = [body_of(region, name) for region, name in expected]
        requests = run.requests
        if not ordered:
            bodies.sort()
            requests = sorted(requests, key=lambda raw: raw.partition(b"\r\n\r\n")[2])
        for raw, body in zip(requests, bodies):
            self.check_request(raw, body)

    def check_request(self, raw, body, host=None):
        """The request is a POST of exactly `body` with the program's own header lines."""
        host = host or self.service.host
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
        for option in ["--version", "-V"]:
            run = self.run([option])
            self.check(run.status == 0 and re.fullmatch(rb"lolrank-cli \d+\.\d+\.\d+\n", run.out), option, run)
        for option in ["--help", "-h"]:
            run = self.run([option])
            out = run.out.decode("utf-8", "replace")
            self.check(run.status == 0 and "lolrank-cli regions [--format text|json|csv]\n" in out and
                       all(word in out for word in ["--format json", "--jobs N", "--timeout SECONDS", "--fail-fast",
                                                    "--proxy HOST:PORT", "--excel", "--quiet", "LOLRANK_SERVICE",
                                                    "http_proxy", "130"]), option, run)
        run = self.run(["--format", "yaml", "1", "Abc"])
        self.check(run.status == 2 and run.out == b"" and b"text|json|csv" in run.err, "a bad format", run)

    def regions_as_records(self):
        """regions --format json|csv: number, item, area and label of each region."""
        expected = [{"number": i + 1, "item": r, "area": r.split(" ")[0], "label": label_of(r)}
                    for i, r in enumerate(REGIONS)]
        run = self.run(["regions", "--format", "json"])
        records, whole = json_lines(run.out)
        self.check(run.status == 0 and whole and records == expected, "regions as JSON Lines", run)
        self.check(records is not None and records[19] == {"number": 20, "item": "教育网专区", "area": "教育网专区",
                                                           "label": ""}, "the item without a space", run)
        for arguments, mark in ((["--format=csv", "regions"], b""),
                                (["regions", "--format", "csv", "--excel"], b"\xef\xbb\xbf")):
            run = self.run(arguments)
            rows = list(csv.reader(io.StringIO(run.out[len(mark):].decode("utf-8"), newline="")))
            self.check(run.status == 0 and run.out.startswith(mark) and
                       rows == [["number", "item", "area", "label"]] +
                       [[str(e["number"]), e["item"], e["area"], e["label"]] for e in expected] and
                       run.out.count(b"\r\n") == 27, "regions as CSV: " + " ".join(arguments), run)

    def usage_errors(self):
        """Bad values of the options are usage errors: the reason and the usage
        on standard error, exit status 2, nothing asked."""
        cases = [
            (["--jobs", "0"], "--jobs 应为 1 到 16 的整数，而不是：0"),
            (["--jobs", "17"], "--jobs 应为 1 到 16 的整数，而不是：17"),
            (["--jobs=x"], "--jobs 应为 1 到 16 的整数，而不是：x"),
            (["--jobs", "1.5"], "--jobs 应为 1 到 16 的整数，而不是：1.5"),
            (["--timeout", "0"], "--timeout 应为大于 0、不超过 3600 的秒数（可带小数，如 0.5），而不是：0"),
            (["--timeout=-1"], "--timeout 应为大于 0、不超过 3600 的秒数（可带小数，如 0.5），而不是：-1"),
            (["--timeout", "1e3"], "--timeout 应为大于 0、不超过 3600 的秒数（可带小数，如 0.5），而不是：1e3"),
            (["--timeout", "3601"], "--timeout 应为大于 0、不超过 3600 的秒数（可带小数，如 0.5），而不是：3601"),
            (["--proxy", "proxy.lan"], "--proxy 应为 HOST:PORT 或 http://HOST:PORT/（端口 1-65535），而不是：proxy.lan"),
            (["--excel"], "--excel 只能与 --format csv 同用。"),
            (["--excel", "--format", "json"], "--excel 只能与 --format csv 同用。"),
        ]
        for arguments, error in cases:
            run = self.query(arguments + ["1", "Abc"])
            err = run.err.decode("utf-8", "replace")
            self.check(run.status == 2 and run.out == b"" and err.startswith("lolrank-cli: %s\n用法：" % error) and
                       run.requests == [], "usage error: " + " ".join(arguments), run)

    def batch_in_input_order(self):
        """Names are asked at once; each answer is written in the order of the
        names: the first, answered last, still comes out first."""
        names = ["slow", "Abc", "疾风剑豪"]
        process = self.start(["--format", "json", "--jobs", "3", "1"] + names, stdin=subprocess.DEVNULL)
        # All three are asked while the first is still unanswered.
        at_once = self.wait_for(lambda: self.service.recorded() - self.service.seen >= 3 and process.poll() is None,
                                process)
        out, err = process.communicate(timeout=self.timeout)
        run = Run(process.returncode, out, err, self.service.new_requests())
        records, whole = json_lines(out)
        self.check(at_once, "the three names are asked at once", run)
        self.check(run.status == 0 and whole and records == [json_record(REGIONS[0], n) for n in names],
                   "the answers in the order of the names", run)
        self.check_requests(run, [(REGIONS[0], n) for n in names])
        # One at a time, they are asked in order.
        names = ["Abc", "疾风剑豪", "Nobody", "x", "y"]
        run = self.query(["--jobs", "1", "--format", "json", "1"] + names)
        self.check(run.status == 0 and json_lines(run.out)[0] == [json_record(REGIONS[0], n) for n in names],
                   "--jobs 1", run)
        self.check_requests(run, [(REGIONS[0], n) for n in names], ordered=True)

    def pipe_that_stays_open(self):
        """A name written to a pipe that stays open is answered while it is open."""
        process = self.start(["--format", "json", "1", "-"])
        answers = []
        for name, line_end in (("Abc", b"\n"), ("疾风剑豪", b"\r\n")):
            process.stdin.write(name.encode("utf-8") + line_end)
            process.stdin.flush()
            answers.append(self.read_line(process.stdout, process))
        process.stdin.close()
        rest = process.stdout.read()
        status = process.wait(self.timeout)
        run = Run(status, b"".join(answers) + rest, process.stderr.read(), self.service.new_requests())
        self.check([json.loads(a) if a.endswith(b"\n") else a for a in answers] ==
                   [json_record(REGIONS[0], "Abc"), json_record(REGIONS[0], "疾风剑豪")],
                   "each name answered while the pipe is open", run)
        self.check(status == 0 and rest == b"" and run.err == b"", "the end of the pipe ends the run", run)
        self.check_requests(run, [(REGIONS[0], "Abc"), (REGIONS[0], "疾风剑豪")], ordered=True)

    def reader_goes_away(self):
        """When the reader of standard output goes away (`| head -1`), the run
        ends quietly: no further name is started, nothing is written to
        standard error, and the exit status is that of the names written
        before (0: each was answered)."""
        names = "".join("n%d\n" % i for i in range(200)).encode("utf-8")
        jobs = 2
        for fmt, first_line in (("text", "游戏ID：n0\n"), ("json", json_record(REGIONS[0], "n0"))):
            process = self.start(["--format", fmt, "--jobs", str(jobs), "1", "-"])
            process.stdin.write(names)
            process.stdin.close()
            first = self.read_line(process.stdout, process)
            process.stdout.close()  # as head does once it has its line
            err = process.stderr.read()
            status = process.wait(self.timeout)
            run = Run(status, first, err, self.service.new_requests())
            got = first.decode("utf-8", "replace")
            if fmt == "json":
                got = json_lines(first)[0][0] if json_lines(first)[0] else None
            self.check(status == 0 and err == b"" and got == first_line,
                       "%s: the reader went away: exit 0, nothing on standard error" % fmt, run)
            # Names are taken a few per job ahead of the last one written.
            self.check(len(run.requests) <= 1 + 4 * jobs,
                       "%s: the reader went away: no further name started (%d asked)" % (fmt, len(run.requests)), run)

    def fail_fast(self):
        """--fail-fast: no name is started after one the service failed; those
        in flight end and are written; exit status 3."""
        region = REGIONS[0]
        failed = json_record(region, "error503", http_error(503), "http_status", 503, False)
        run = self.query(["--fail-fast", "--jobs", "1", "--format", "json", "1", "Abc", "error503", "疾风剑豪", "x"])
        self.check(run.status == 3 and json_lines(run.out) == ([json_record(region, "Abc"), failed], True),
                   "--fail-fast, one at a time: the records up to the failure", run)
        self.check(run.err.decode("utf-8") == "lolrank-cli: error503: %s: http_status: %s\n"
                   % (self.service.host, http_error(503)), "--fail-fast: the failure on standard error", run)
        self.check_requests(run, [(region, "Abc"), (region, "error503")], ordered=True)
        # "slow" is in flight when error503 fails: it ends and is written, "Abc" is never asked.
        run = self.query(["--fail-fast", "--jobs", "2", "--format", "json", "1", "slow", "error503", "Abc"])
        self.check(run.status == 3 and json_lines(run.out) == ([json_record(region, "slow"), failed], True),
                   "--fail-fast: the name in flight is written, the next not started", run)
        self.check_requests(run, [(region, "slow"), (region, "error503")])
        # Names from a pipe that stays open: the run ends without waiting for its end.
        process = self.start(["--fail-fast", "--format", "json", "1", "-"])
        process.stdin.write(b"error503\n")
        process.stdin.flush()
        ended = self.wait_for(lambda: process.poll() is not None)
        process.stdin.close()
        status = process.wait(self.timeout)
        run = Run(status, process.stdout.read(), process.stderr.read(), self.service.new_requests())
        self.check(ended and status == 3 and json_lines(run.out) == ([failed], True),
                   "--fail-fast ends the run while standard input is still open", run)

    def failures_of_the_service(self):
        """What each way the service fails gives: the record, the line on
        standard error, the exit status."""
        region = REGIONS[0]
        cases = [
            # (name, options, (error, code, http_status, found) or None for values, exit status);
            # without http_status and found, whether a status line was taken in is the transport's
            # to tell: WinINet and libcurl differ on a head that breaks off, a reset may come before
            # the head of brokenbody was read (and take it with it), and a trickle's head may or may
            # not be in by the time-out
            ("error503", [], (http_error(503), "http_status", 503, False), 3),
            ("error404", [], (http_error(404), "http_status", 404, False), 3),
            ("error500", [], None, 0),
            ("silent", ["--timeout", "1"], (TOO_SLOW, "timeout", None, None), 3),
            ("trickle", ["--timeout", "0.5"], (TOO_SLOW, "timeout"), 3),
            ("brokenhead", [], (INCOMPLETE, "incomplete"), 3),
            ("brokenbody", [], (INCOMPLETE, "incomplete"), 3),
        ]
        for name, options, failure, status in cases:
            started = time.monotonic()
            run = self.query(options + ["--format", "json", "1", name])
            seconds = time.monotonic() - started
            records, whole = json_lines(run.out)
            record = records[0] if records and len(records) == 1 and whole else {}
            if failure is None:
                expected = json_record(region, name)
                line = ""
            else:
                expected = json_record(region, name, *failure)
                line = "lolrank-cli: %s: %s: %s: %s\n" % (name, self.service.host, failure[1], failure[0])
                if len(failure) == 2:
                    expected = dict(expected, http_status=record.get("http_status"), found=record.get("found"))
            self.check(run.status == status and record == expected and run.err.decode("utf-8") == line,
                       "%s: exit %d, error_code %s" % (name, status, failure[1] if failure else None), run)
            if options:
                # Cut off at its own time-out, long before the default two minutes.
                self.check(seconds < 60 * time_factor(), "%s: --timeout ends it promptly (%.1f s)" % (name, seconds),
                           run)

    def program_pid(self, process):
        """The Linux process of the program `process` runs: itself, or the
        Windows process Wine made for it (its command line's first word is
        the program's own path)."""
        if not self.args.wine_run:
            return process.pid
        name = "/" + os.path.basename(self.args.cli).lower()
        deadline = time.monotonic() + self.timeout
        while time.monotonic() < deadline and process.poll() is None:
            for entry in os.listdir("/proc"):
                try:
                    with open("/proc/%s/cmdline" % entry, "rb") as f:
                        program = f.read().split(b"\0")[0].decode("utf-8", "replace")
                except OSError:
                    continue
                if entry.isdigit() and program.replace("\\", "/").lower().endswith(name):
                    return int(entry)
            time.sleep(0.1)
        return None

    def a_batch_half_cut_off(self):
        """--jobs 16 --timeout 1 over 400 names, every other one trickling: each
        name that is answered at once is answered right (none is called
        unreachable), each trickle times out, and once the batch is done the
        program's threads and descriptors are back where they were before it
        (after a first name, which sets the HTTP stack up)."""
        process = self.start(["--jobs", "16", "--timeout", "1", "--format", "json", "1", "-"])
        process.stdin.write(b"Abc\n")
        process.stdin.flush()
        warm = self.read_line(process.stdout, process)
        pid = self.program_pid(process)

        def counts():
            try:
                return len(os.listdir("/proc/%d/task" % pid)), len(os.listdir("/proc/%d/fd" % pid))
            except OSError:
                return None

        def wine_helpers():
            """Threads Wine starts for itself and ends when it has no more use
            for them ("wine_threadpool", WinINet's collector of connections)."""
            names = []
            for task in os.listdir("/proc/%d/task" % pid):
                try:
                    with open("/proc/%d/task/%s/comm" % (pid, task)) as f:
                        names.append(f.read().strip())
                except OSError:
                    pass
            return [name for name in names if name.startswith("wine_")]

        def settled(seconds=3):
            """The counts once they have held still for a few seconds, and no
            helper thread of Wine's is left."""
            last, since = counts(), time.monotonic()
            deadline = time.monotonic() + 90 * time_factor()
            while time.monotonic() < deadline and (time.monotonic() - since < seconds or wine_helpers()):
                time.sleep(0.2)
                now = counts()
                if now != last:
                    last, since = now, time.monotonic()
            return last

        before = settled() if pid else None
        names = ["trickle", "Abc"] * 200
        process.stdin.write("".join(name + "\n" for name in names).encode("utf-8"))
        process.stdin.flush()
        lines = [self.read_line(process.stdout, process) for _ in names]
        after = settled() if pid else None
        process.stdin.close()
        err = process.stderr.read()
        status = process.wait(self.timeout)
        run = Run(status, warm + b"".join(lines), err, self.service.new_requests())
        records, whole = json_lines(run.out)
        records = records or []
        answered = [r for r in records if r["name"] == "Abc"]
        self.check(whole and len(records) == 401 and status == 3, "400 names, half cut off: every record written", run)
        self.check(answered == [json_record(REGIONS[0], "Abc")] * 201,
                   "every name answered at once is answered right (%d of 201)" %
                   sum(r == json_record(REGIONS[0], "Abc") for r in answered))
        self.check(not any(r["error_code"] == "unreachable" for r in records), "no name is called unreachable")
        self.check(all(r["error_code"] == "timeout" for r in records if r["name"] == "trickle"),
                   "every trickle times out")
        log("threads and descriptors before the batch %s, after it %s" % (before, after))
        self.check(before is not None and after == before,
                   "threads and descriptors back where they were before the batch: %s, then %s" % (before, after))

    def timeout_is_kept(self):
        """--timeout 0.5 ends a query within a moment of its deadline whatever
        the service does: silence, a trickle, a header line that never ends.
        The whole run takes at most 0.75 s more than one answered at once.
        Each is timed more than once and its best time counts, the quick
        answer's too: on a loaded machine a run now and then waits for a
        processor, while a query that ends late ends late every time."""
        quick = min(self.timed(["--timeout", "0.5", "1", "Abc"])[0] for _ in range(3))
        limit = 0.5 + 0.25 * time_factor()
        for name in ("silent", "trickle", "slowhead"):
            seconds, run = min((self.timed(["--timeout", "0.5", "--format", "json", "1", name]) for _ in range(2)),
                               key=lambda timed: timed[0])
            log("--timeout 0.5, %s: %.3f s; a quick answer: %.3f s" % (name, seconds, quick))
            records, whole = json_lines(run.out)
            self.check(run.status == 3 and whole and len(records) == 1 and records[0]["error_code"] == "timeout",
                       "%s: --timeout 0.5 gives timeout" % name, run)
            self.check(seconds - quick <= limit, "%s: --timeout 0.5 ends %.2f s after a quick answer would (at most "
                       "%.2f)" % (name, seconds - quick, limit), run)

    def timed(self, arguments):
        """Runs the program against the service; gives its seconds and the run."""
        started = time.monotonic()
        run = self.query(arguments)
        return time.monotonic() - started, run

    def connections_kept_alive(self):
        """Where the service keeps its connection alive, the next name is asked
        over it (libcurl's shared pool on Linux, WinINet's own on Windows)."""
        work = os.path.join(self.args.work, "kept-alive")
        shutil.rmtree(work, ignore_errors=True)
        os.makedirs(work)
        port_file, stats = os.path.join(work, "port"), os.path.join(work, "stats.json")
        service = subprocess.Popen([sys.executable, SERVICE, "--port", "0", "--port-file", port_file, "--keep-alive",
                                    "--stats-file", stats, "--lifetime", "300"],
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            self.wait_for(lambda: os.path.exists(port_file), service)
            with open(port_file) as f:
                host = "127.0.0.1:%d" % int(f.read())
            for jobs, names, most in ((1, ["Abc", "疾风剑豪", "Nobody"], 1), (3, ["n%d" % i for i in range(9)], 3)):
                before = {"connections": 0, "requests": 0}
                if os.path.exists(stats):
                    with open(stats) as f:
                        before = json.load(f)
                run = self.run(["--service", host, "--jobs", str(jobs), "--format", "json", "1"] + names)
                with open(stats) as f:
                    after = json.load(f)
                connections = after["connections"] - before["connections"]
                self.check(run.status == 0 and len(json_lines(run.out)[0] or []) == len(names) and
                           after["requests"] - before["requests"] == len(names) and 1 <= connections <= most,
                           "--jobs %d, %d names: %d connections, at most %d" % (jobs, len(names), connections, most),
                           run)
        finally:
            service.terminate()
            service.wait(10)

    def excel(self):
        """--excel: a byte-order mark, and an apostrophe before what would start a formula."""
        run = self.query(["--format", "csv", "--excel", "1", "Abc", "--", "-Rex-", "=1+2", "@x,y"])
        expected = ("\ufeff" + ",".join(KEYS) + "\r\n" +
                    "Abc,艾欧尼亚 电信一,钻石 II,2345,312,54%,2024-05-01 21:13,,,200,true\r\n"
                    "'-Rex-,艾欧尼亚 电信一,,,,,,,,200,false\r\n"
                    "'=1+2,艾欧尼亚 电信一,,,,,,,,200,false\r\n"
                    "\"'@x,y\",艾欧尼亚 电信一,,,,,,,,200,false\r\n").encode("utf-8")
        self.check(run.status == 0 and run.out == expected, "--excel bytes", run)
        # Plain CSV stays as it was: no mark, no apostrophe.
        run = self.query(["--format", "csv", "1", "--", "-Rex-"])
        self.check(run.status == 0 and run.out == (",".join(KEYS) + "\r\n-Rex-,艾欧尼亚 电信一,,,,,,,,200,false\r\n")
                   .encode("utf-8"), "plain CSV bytes", run)

    def service_from_the_environment(self):
        """LOLRANK_SERVICE stands for --service when the option is absent."""
        run = self.run(["--format", "json", "1", "Abc"], env={"LOLRANK_SERVICE": self.service.host})
        self.check(run.status == 0 and json_lines(run.out) == ([json_record(REGIONS[0], "Abc")], True),
                   "LOLRANK_SERVICE names the service", run)
        self.check_requests(run, [(REGIONS[0], "Abc")])
        run = self.query(["1", "Abc"], env={"LOLRANK_SERVICE": "not/a/host"})
        self.check(run.status == 0 and len(run.requests) == 1, "--service wins over LOLRANK_SERVICE", run)
        run = self.run(["1", "Abc"], env={"LOLRANK_SERVICE": "not/a/host"})
        self.check(run.status == 2 and run.out == b"" and run.requests == [] and run.err.decode("utf-8").startswith(
            "lolrank-cli: 环境变量 LOLRANK_SERVICE 应为 HOST 或 HOST:PORT（端口 1-65535），而不是：not/a/host\n"),
            "a bad LOLRANK_SERVICE is a usage error that names it", run)

    def proxy(self):
        """--proxy, then http_proxy or HTTP_PROXY, send the request through an
        HTTP proxy; no_proxy keeps a host off it."""
        proxy = Proxy(self.service.port)
        try:
            cases = [
                (["--proxy", proxy.address], {}),
                (["--proxy", "http://%s/" % proxy.address], {"http_proxy": "127.0.0.1:9"}),
                ([], {"http_proxy": "http://%s/" % proxy.address}),
                ([], {"HTTP_PROXY": proxy.address}),
            ]
            if not self.args.wine_run:  # Windows has but one variable of a name, in any letter case
                cases.append(([], {"http_proxy": "", "HTTP_PROXY": proxy.address}))
            for options, env in cases:
                what = "proxy %s %s" % (" ".join(options), env)
                run = self.run(options + ["--service", PROXIED_SERVICE, "--format", "json", "1", "Abc"], env=env)
                self.check(run.status == 0 and json_lines(run.out) == ([json_record(REGIONS[0], "Abc")], True),
                           what + ": answered through the proxy", run)
                # WinINet names the port in the target, libcurl leaves the default out.
                lines = proxy.take()
                self.check(len(lines) == 1 and re.fullmatch(r"POST http://%s(:80)?/rank/rank\.php HTTP/1\.1"
                                                            % re.escape(PROXIED_SERVICE), lines[0]),
                           what + ": the proxy got the request in absolute form: %r" % lines, run)
                if self.check(len(run.requests) == 1, what + ": one request reached the service", run):
                    self.check_request(run.requests[0], body_of(REGIONS[0], "Abc"), host=PROXIED_SERVICE)
            # A host that no_proxy names is asked directly.
            for variable in ("no_proxy", "NO_PROXY"):
                run = self.query(["--format", "json", "1", "Abc"],
                                 env={"http_proxy": proxy.address, variable: "localhost,127.0.0.1"})
                self.check(run.status == 0 and len(run.requests) == 1 and proxy.take() == [],
                           "%s: the service is asked directly" % variable, run)
            run = self.query(["1", "Abc"], env={"http_proxy": "socks5://127.0.0.1:1080"})
            self.check(run.status == 2 and run.requests == [] and run.err.decode("utf-8").startswith(
                "lolrank-cli: 环境变量 http_proxy 应为 HOST:PORT 或 http://HOST:PORT/（端口 1-65535），"
                "而不是：socks5://127.0.0.1:1080\n"), "a bad http_proxy is a usage error that names it", run)
        finally:
            proxy.stop()

    def on_a_terminal(self, arguments, steps=(), controlling=False):
        """Runs the program with a terminal (a pty) as standard input and
        error, and under Wine as standard output too: Wine makes a console of
        its own only on a terminal it is started from. Each step (text, keys)
        types `keys` once `text` has shown on the terminal or standard output.
        With `controlling`, the terminal is the program's controlling terminal,
        so that Ctrl+C typed there interrupts it. Gives the run, with what the
        terminal showed as its standard error."""
        wine = bool(self.args.wine_run)
        master, slave = pty.openpty()
        fcntl.ioctl(master, termios.TIOCSWINSZ, struct.pack("HHHH", 50, 250, 0, 0))

        def take_terminal():
            os.setsid()
            fcntl.ioctl(0, termios.TIOCSCTTY, 0)

        process = self.start(arguments, stdin=slave, stdout=slave if wine else subprocess.PIPE, stderr=slave,
                             preexec_fn=take_terminal if controlling else None)
        os.close(slave)
        seen, out = b"", b""
        steps = list(steps)
        streams = [master] + ([process.stdout] if process.stdout else [])
        deadline = time.monotonic() + self.timeout
        def reached(text):
            if text is None:
                return not wine or not termios.tcgetattr(master)[3] & termios.ICANON
            return text in (seen + out).decode("utf-8", "replace")

        while streams and time.monotonic() < deadline:
            if steps and reached(steps[0][0]):
                os.write(master, steps.pop(0)[1])
                continue
            ready, _, _ = select.select(streams, [], [], 0.1)
            for stream in ready:
                try:
                    chunk = os.read(stream if stream == master else stream.fileno(), 65536)
                except OSError:  # the terminal's last writer is gone
                    chunk = b""
                if not chunk:
                    streams.remove(stream)
                elif stream == master:
                    seen += chunk
                else:
                    out += chunk
            if not ready and process.poll() is not None:
                break
        os.close(master)
        try:
            status = process.wait(self.timeout)
        except subprocess.TimeoutExpired:
            process.kill()
            status = process.wait()
        return Run(status, out, seen, self.service.new_requests())

    def progress_on_a_terminal(self):
        """Progress goes to standard error when it is a terminal (the other
        cases show that a pipe gets none), unless --quiet."""
        wine = bool(self.args.wine_run)
        run = self.on_a_terminal(["1", "Abc", "疾风剑豪"])
        terminal = run.err.decode("utf-8", "replace")
        self.check(run.status == 0 and "1/2 Abc" in terminal and "2/2 疾风剑豪" in terminal,
                   "progress on a terminal", run)
        if wine:
            # Written to the console with its wide calls, shown in the terminal's UTF-8.
            self.check("游戏ID：疾风剑豪" in terminal and "段位 ：大师" in terminal,
                       "the records shown on the console", run)
        else:
            self.check(run.out.decode("utf-8") == text_record(REGIONS[0], "Abc") + text_record(REGIONS[0], "疾风剑豪"),
                       "records on standard output, progress apart", run)
        run = self.on_a_terminal(["--quiet", "1", "Abc", "疾风剑豪"])
        terminal = run.err.decode("utf-8", "replace")
        self.check(run.status == 0 and "1/2" not in terminal and "2/2" not in terminal and
                   "游戏ID：疾风剑豪" in (terminal if wine else run.out.decode("utf-8")), "--quiet: no progress", run)

    def names_typed_at_a_terminal(self):
        """Names typed at a terminal are asked line by line; the end of input
        ends the run, while Ctrl+C interrupts it (exit 130) and is no end of
        input. Wine's console neither hands a typed Ctrl+Z to the program nor
        ends a waiting ReadConsoleW at Ctrl+C (Windows does both): under Wine
        only the interrupt is tried."""
        wine = bool(self.args.wine_run)
        answered = '"name":"Abc"'
        cases = [(b"\x03", 130)] + ([] if wine else [(b"\x04", 0)])
        for keys, status in cases:
            run = self.on_a_terminal(["--format", "json", "1", "-"], steps=[(None, b"Abc\r"), (answered, keys)],
                                     controlling=True)
            shown = (run.err if wine else run.out).decode("utf-8", "replace")
            self.check(run.status == status and shown.count(answered) == 1 and
                       "1 Abc" in run.err.decode("utf-8", "replace"), "typed names, then %r: exit %d" % (keys, status),
                       run)
            self.check_requests(run, [(REGIONS[0], "Abc")])

    def interrupt(self):
        """Ctrl+C (SIGINT on Linux) during a batch: no name is started any
        more, those in flight are called off and not written; the output ends
        on a whole record; exit status 130."""
        region = REGIONS[0]
        arguments = ["--format", "json", "--jobs", "2", "1", "Abc", "slow", "slow", "slow"]
        trigger = os.path.join(self.args.work, "ctrl-c")
        if os.path.exists(trigger):
            os.remove(trigger)
        if self.args.wine_run:
            windows = lambda path: "Z:" + os.path.abspath(path).replace("/", "\\")
            command = [self.args.wine_run[0], self.args.wine_run[1], self.args.ctrl_c_helper, windows(trigger),
                       windows(self.args.cli), "--service", self.service.host] + arguments
            self.service.new_requests()
            process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                       stderr=subprocess.PIPE)
        else:
            process = self.start(arguments, stdin=subprocess.DEVNULL)
        first = self.read_line(process.stdout, process)
        # Abc is written, both slow ones are in flight.
        in_flight = self.wait_for(lambda: self.service.recorded() - self.service.seen >= 3, process)
        if self.args.wine_run:
            open(trigger, "w").close()
        else:
            process.send_signal(signal.SIGINT)
        out, err = process.communicate(timeout=self.timeout)
        run = Run(process.returncode, first + out, err, self.service.new_requests())
        self.check(in_flight and process.returncode == 130, "interrupted: exit 130", run)
        self.check(json_lines(run.out) == ([json_record(region, "Abc")], True),
                   "interrupted: the whole records written before, none of the names called off", run)
        self.check_requests(run, [(region, "Abc"), (region, "slow"), (region, "slow")])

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
        self.check(len(examples) >= 3, "the README shows its three examples")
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
    parser.add_argument("--ctrl-c-helper", help="under Wine: the program that presses Ctrl+C at a console")
    args = parser.parse_args()
    if args.window_probe and not args.port:
        parser.error("--window-probe needs --port")

    if args.wine_run and not args.ctrl_c_helper:
        parser.error("--wine-run needs --ctrl-c-helper")
    work = args.work = os.path.abspath(args.work)
    os.makedirs(work, exist_ok=True)
    # The program reads these; each case sets what it needs.
    for variable in ENVIRONMENT:
        os.environ.pop(variable, None)
    session = WineSession(args.wine_run[0], args.wine_run[1], args.cli, work) if args.wine_run else None
    service = Service(work, args.port)
    log("sample rank service on", service.host)
    tester = Tester(args, service)
    cases = ["formats", "unknown_region", "names_from_input", "unreachable", "name_gbk_cannot_hold",
             "other_commands", "regions_as_records", "usage_errors", "batch_in_input_order", "pipe_that_stays_open",
             "reader_goes_away", "fail_fast", "failures_of_the_service", "timeout_is_kept", "a_batch_half_cut_off", "connections_kept_alive", "excel", "service_from_the_environment", "proxy",
             "progress_on_a_terminal", "names_typed_at_a_terminal", "interrupt"]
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
