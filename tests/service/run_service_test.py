#!/usr/bin/env python3
"""The sample rank service the other tests lean on, checked on its own: its
flaky mode under several clients at once (each answer against the draw the
service logged and the draw worked out here, then a second run in another
order), a narrowed draw, the misbehaving players of --hostile, and answers
that come late or leave their connection open. Each service runs on a free
loopback port and is stopped at the end.

    run_service_test.py --work DIR
"""

import argparse
import json
import os
import signal
import socket
import subprocess
import sys
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SERVICE = os.path.join(ROOT, "tools", "sample_rank_service.py")
sys.path.insert(0, os.path.join(ROOT, "tools"))
import sample_rank_service as sample  # noqa: E402  (its pages, values and draws)

SEED = "soak-1"
NAMES = ["soak%04d" % i for i in range(1, 97)] + ["silent", "error500", "疾风剑豪", ""]
ASKS = 3  # each name is asked this many times, one ask after another
REGIONS = ["电信一", "网通三", "", "电信十九"]
CAP = 16 * 1024 * 1024  # what the program reads of a reply at most
KEEP = 64 * 1024  # of a longer body the client keeps only the start
TRICKLE_BYTES = 4


def log(*parts):
    print("service test:", *parts, file=sys.stderr, flush=True)


class Checks:
    def __init__(self):
        self.failures = 0
        self.lock = threading.Lock()

    def check(self, condition, message):
        if not condition:
            with self.lock:
                self.failures += 1
                if self.failures <= 40:
                    log("FAILED:", message)
        return condition


class Service:
    """A sample rank service on a free loopback port."""

    def __init__(self, work, tag, *options):
        os.makedirs(work, exist_ok=True)
        port_file = os.path.join(work, tag + ".port")
        self.draw_log = os.path.join(work, tag + ".draws.jsonl")
        for path in (port_file, self.draw_log):
            if os.path.exists(path):
                os.remove(path)
        self.err = open(os.path.join(work, tag + ".log"), "w")
        self.process = subprocess.Popen(
            [sys.executable, SERVICE, "--port", "0", "--port-file", port_file, "--lifetime", "300"] + list(options),
            stdout=subprocess.DEVNULL, stderr=self.err)
        deadline = time.monotonic() + 30
        while not os.path.exists(port_file):
            if self.process.poll() is not None or time.monotonic() > deadline:
                self.stop()
                raise RuntimeError("the sample rank service did not start (see %s)" % self.err.name)
            time.sleep(0.05)
        with open(port_file) as f:
            self.port = int(f.read())
        self.idle = self.threads()

    def threads(self):
        return len(os.listdir("/proc/%d/task" % self.process.pid))

    def settles(self, threads, seconds):
        """Whether the service is down to this many threads within seconds."""
        deadline = time.monotonic() + seconds
        while self.threads() != threads:
            if time.monotonic() > deadline:
                return False
            time.sleep(0.1)
        return True

    def draws(self):
        """The lines logged so far; a line the service is still writing (it
        may end inside a character) is left for the next look."""
        with open(self.draw_log, "rb") as f:
            data = f.read()
        return [json.loads(line) for line in data[:data.rfind(b"\n") + 1].splitlines()]

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.err.close()

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.stop()


def percent(text):
    """Every UTF-8 byte as a percent triplet, as the program sends it."""
    return "".join("%%%02X" % byte for byte in text.encode("utf-8"))


class Answer:
    """What a client saw: the head (complete or not), the status and header
    fields, the start of the body and its length, and how the stream ended:
    eof, reset, timeout, or hangup when the client stopped reading."""

    def __init__(self):
        self.head, self.head_complete, self.status, self.fields = b"", False, None, {}
        self.body, self.length, self.end = b"", 0, None
        self.first_byte = self.trickle_time = None
        self.logged_first = None  # the service's line for this query, as found when the first byte came


def connect_and_send(port, region, name):
    sock = socket.create_connection(("127.0.0.1", port), timeout=30)
    form = ("daqu=" + percent(region) + "&nickname=" + percent(name)).encode("ascii")
    sock.sendall(b"POST /rank/rank.php HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n"
                 b"Content-Type: application/x-www-form-urlencoded\r\nContent-Length: %d\r\n"
                 b"Connection: close\r\n\r\n%s" % (port, len(form), form))
    return sock


def receive(sock, answer):
    """One read, or None at the end of the stream (answer.end says which)."""
    try:
        data = sock.recv(256 * 1024)
    except ConnectionResetError:
        answer.end = "reset"
        return None
    except socket.timeout:
        answer.end = "timeout"
        return None
    if not data:
        answer.end = "eof"
    return data or None


def ask(port, region, name, on_first_byte=None):
    """Sends one query and reads the answer as far as a careful client would:
    a body up to its Content-Length but no further than CAP, a chunked body
    to its end, and of a body with neither a few bytes, timed."""
    answer = Answer()
    with connect_and_send(port, region, name) as sock:
        sent = time.monotonic()
        data = b""
        while b"\r\n\r\n" not in data:
            more = receive(sock, answer)
            if more is None:
                answer.head = data
                return answer
            if answer.first_byte is None:
                answer.first_byte = time.monotonic() - sent
                if on_first_byte:
                    answer.logged_first = on_first_byte()
            data += more
        head_time = time.monotonic()
        answer.head, _, rest = data.partition(b"\r\n\r\n")
        answer.head_complete = True
        lines = answer.head.decode("latin-1").split("\r\n")
        answer.status = int(lines[0].split()[1])
        answer.fields = {k.strip().lower(): v.strip() for k, _, v in (line.partition(":") for line in lines[1:])}
        answer.body, answer.length = rest[:KEEP], len(rest)

        def take(limit):
            while answer.length < limit:
                more = receive(sock, answer)
                if more is None:
                    return False
                answer.length += len(more)
                if len(answer.body) < KEEP:
                    answer.body += more[:KEEP - len(answer.body)]
            return True

        if "content-length" in answer.fields:
            length = int(answer.fields["content-length"])
            if take(min(length, CAP + 1)):
                if answer.length > CAP:
                    answer.end = "hangup"
                else:
                    take(answer.length + 1)  # only the end of the stream may follow
        elif answer.fields.get("transfer-encoding") == "chunked":
            take(CAP + 1)
            answer.end = answer.end or "hangup"
        else:
            if take(TRICKLE_BYTES):
                answer.trickle_time = time.monotonic() - head_time
                answer.end = "hangup"
    return answer


def cut_values(page):
    """The five values as the program cuts them, or None."""
    values = []
    for marker in sample.MARKERS:
        at = page.find(marker)
        start = page.find(b"<td>", at + len(marker)) if at >= 0 else -1
        end = page.find(b"</td>", start + 4) if start >= 0 else -1
        if end < 0:
            return None
        values.append(page[start + 4:end].decode("utf-8"))
    return tuple(values)


def has_marker(data):
    return any(marker in data for marker in sample.MARKERS)


def complete(answer, status):
    """A whole answer with this status, its body as long as said, then a FIN."""
    return (answer.head_complete and answer.status == status and answer.end == "eof" and
            answer.fields.get("connection") == "close" and
            answer.length == int(answer.fields.get("content-length", -1)) and answer.length <= KEEP)


def matches(answer, line, region, name):
    """Whether what the client saw is what the logged draw says was sent."""
    kind, values = line["draw"], line["values"] and tuple(line["values"])
    html = answer.fields.get("content-type") == "text/html; charset=utf-8"
    if kind in ("normal", "delay"):
        waited = kind == "normal" or answer.first_byte >= line["delay"] - 0.01
        return complete(answer, 200) and html and cut_values(answer.body) == values and waited
    if kind == "error503":
        return complete(answer, 503) and html and not has_marker(answer.body)
    if kind == "empty":
        return complete(answer, 200) and answer.length == 0
    if kind == "closed_head":
        return (not answer.head_complete and answer.head.startswith(b"HTTP/1.1 200 OK\r\n") and
                answer.end == "eof")
    if kind == "reset_body":
        page = sample.table_page(region, name, sample.flaky_values(name)).encode("utf-8")
        return (answer.status == 200 and html and answer.end == "reset" and
                int(answer.fields["content-length"]) == len(page) and
                0 < answer.length < page.index(sample.MARKERS[0]) and page.startswith(answer.body))
    if kind == "too_large":
        return (answer.status == 200 and html and int(answer.fields["content-length"]) > CAP and
                answer.end == "hangup" and answer.length > CAP and cut_values(answer.body) == values)
    if kind == "trickle":
        # Four bytes half a second apart take 2 s; a client that came late to
        # the head may see them sooner, never in less than half that.
        return (answer.status == 200 and html and "content-length" not in answer.fields and
                answer.end == "hangup" and answer.trickle_time >= 1.0 and answer.length < 16)
    return False


def show(answer):
    return "status %s, head %r, %d body bytes, end %s, first byte %s s, trickle %s s" % (
        answer.status, answer.head[:80], answer.length, answer.end, answer.first_byte and round(answer.first_byte, 3),
        answer.trickle_time and round(answer.trickle_time, 3))


def logged_line(service, name, ask_index):
    for line in service.draws():
        if line["name"] == name and line.get("ask") == ask_index:
            return line
    return None


def run_clients(service, checks, plan, seed, kinds=sample.KIND_NAMES):
    """Runs plan (per worker, a list of (region, name, ask index)) with one
    thread per worker; checks each answer against the line the service logged
    for it, and that line against the draw of seed and kinds. Returns how many
    queries were sent."""

    def worker(queries):
        for region, name, index in queries:
            answer = ask(service.port, region, name, lambda: logged_line(service, name, index))
            line = logged_line(service, name, index)
            what = "ask %d of %r" % (index, name)
            if not checks.check(line is not None and answer.logged_first == line,
                                what + ": its draw is logged before the answer starts"):
                continue
            checks.check(line["region"] == region, what + ": the region is logged as sent: %r" % line)
            draw = sample.flaky_draw(seed, name, index, kinds)
            checks.check((line["draw"], line["status"], line["values"], line.get("delay")) ==
                         (draw.kind, draw.status, draw.values and list(draw.values), draw.delay),
                         what + ": the logged draw is the one worked out here: %r, %r" % (line, draw))
            checks.check(matches(answer, line, region, name),
                         what + ": the answer is what the draw %s says: %s" % (line["draw"], show(answer)))

    threads = [threading.Thread(target=worker, args=(queries,)) for queries in plan]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    return sum(len(queries) for queries in plan)


def check_log(checks, service, sent, names, asks):
    lines = service.draws()
    checks.check(len(lines) == sent, "one logged line per query: %d lines, %d queries" % (len(lines), sent))
    checks.check([line["seq"] for line in lines] == list(range(1, len(lines) + 1)),
                 "seq counts the queries 1, 2, ... in the order of the lines")
    checks.check(all({"seq", "region", "name", "draw", "status", "values"} <= set(line) for line in lines),
                 "every line has seq, region, name, draw, status and values")
    checks.check(sorted((line["name"], line["ask"]) for line in lines) ==
                 sorted((name, index) for name in names for index in range(asks)),
                 "each name is logged once per ask, its asks counted from 0")
    return lines


def soak(checks, work):
    """300 queries from 8 threads; then the same names, in another order, from 10."""
    plan = [[] for _ in range(8)]
    for round_ in range(ASKS):
        for i, name in enumerate(NAMES):
            plan[i % 8].append((REGIONS[(i + round_) % len(REGIONS)], name, round_))
    with Service(work, "soak", "--flaky", SEED, "--draw-log", os.path.join(work, "soak.draws.jsonl")) as service:
        started = time.monotonic()
        sent = run_clients(service, checks, plan, SEED)
        seconds = time.monotonic() - started
        first = check_log(checks, service, sent, NAMES, ASKS)
        kinds = {line["draw"] for line in first}
        checks.check(kinds == set(sample.KIND_NAMES), "every kind comes up: %s" % sorted(kinds))
        checks.check(service.settles(service.idle, 10),
                     "every connection ends once its client has gone (%d threads left, %d idle)" %
                     (service.threads(), service.idle))
        log("soak: %d queries (%.1f s): %s" % (sent, seconds, ", ".join(
            "%s %d" % (kind, sum(line["draw"] == kind for line in first)) for kind in sample.KIND_NAMES)))

    # The same seed and names, asked in another order by other threads: each
    # name's asks one after another, the names backwards.
    plan = [[] for _ in range(10)]
    for i, name in enumerate(reversed(NAMES)):
        plan[i % 10] += [(REGIONS[(i + round_) % len(REGIONS)], name, round_) for round_ in range(ASKS)]
    with Service(work, "again", "--flaky", SEED, "--draw-log", os.path.join(work, "again.draws.jsonl")) as service:
        started = time.monotonic()
        sent = run_clients(service, checks, plan, SEED)
        log("again: %d queries in another order (%.1f s)" % (sent, time.monotonic() - started))
        second = check_log(checks, service, sent, NAMES, ASKS)
    key = lambda line: (line["name"], line["ask"])  # noqa: E731
    checks.check([key(line) for line in first] != [key(line) for line in second],
                 "the second run asks in another order")
    drawn = lambda lines: sorted((key(line), line["draw"], line["status"], line["values"], line.get("delay"))  # noqa: E731
                                 for line in lines)
    checks.check(drawn(first) == drawn(second), "the same seed and name give the same draws in another order")
    checks.check([sample.flaky_draw(SEED, name, 0).kind for name in NAMES] !=
                 [sample.flaky_draw("soak-2", name, 0).kind for name in NAMES],
                 "another seed gives other draws")


def narrowed(checks, work):
    """--flaky-kinds draws among the kinds named only."""
    kinds = ("closed_head", "empty")
    names = ["narrow%02d" % i for i in range(20)]
    with Service(work, "narrow", "--flaky", "n", "--flaky-kinds", ",".join(kinds),
                 "--draw-log", os.path.join(work, "narrow.draws.jsonl")) as service:
        sent = run_clients(service, checks, [[("电信一", name, 0) for name in names]], "n", kinds)
        lines = check_log(checks, service, sent, names, 1)
        checks.check({line["draw"] for line in lines} == set(kinds),
                     "a narrowed draw gives both kinds named and no other: %s" % {line["draw"] for line in lines})


def hostile(checks, work):
    """The misbehaving players, beside a flaky draw for everyone else."""
    silent_seconds = 6
    with Service(work, "hostile", "--hostile", "--silent-seconds", str(silent_seconds), "--flaky", "h",
                 "--draw-log", os.path.join(work, "hostile.draws.jsonl")) as service:
        answers = {name: ask(service.port, "电信一", name)
                   for name in ("error503", "error404", "error500", "brokenhead", "brokenbody", "brokenchunk")}
        html = lambda a: a.fields.get("content-type") == "text/html; charset=utf-8"  # noqa: E731
        for name, status in (("error503", 503), ("error404", 404)):
            a = answers[name]
            checks.check(complete(a, status) and html(a) and a.head.startswith(
                b"HTTP/1.1 %d %s\r\n" % (status, sample.REASONS[status].encode())) and
                b"</html>" in a.body and not has_marker(a.body), name + ": a whole error page without the table: " + show(a))
        a = answers["error500"]
        checks.check(complete(a, 500) and html(a) and a.head.startswith(b"HTTP/1.1 500 Internal Server Error\r\n") and
                     cut_values(a.body) == sample.HOSTILE_VALUES, "error500: a 500 that holds the table: " + show(a))
        a = answers["brokenhead"]
        checks.check(not a.head_complete and a.head.startswith(b"HTTP/1.1 200 OK\r\n") and len(a.head) > 17 and
                     not a.head.endswith(b"\r\n") and a.end == "reset",
                     "brokenhead: a status line, part of a header line, a reset: " + show(a))
        a = answers["brokenbody"]
        checks.check(a.status == 200 and html(a) and a.fields.get("content-length") == "900" and a.length == 40 and
                     not has_marker(a.body) and a.end == "reset",
                     "brokenbody: 40 bytes of the 900 promised, then a reset: " + show(a))
        a = answers["brokenchunk"]
        size, _, chunk = a.body.partition(b"\r\n")
        checks.check(a.status == 200 and a.fields.get("transfer-encoding") == "chunked" and a.end == "eof" and
                     chunk == a.body[len(size) + 2:] and len(chunk) == int(size, 16) + 2 and chunk.endswith(b"\r\n")
                     and not has_marker(a.body),
                     "brokenchunk: one chunk without the table, then a FIN and no last chunk: " + show(a))

        # slowhead: a status line, then a header line a byte a second that never ends.
        with connect_and_send(service.port, "电信一", "slowhead") as sock:
            got, until = b"", time.monotonic() + 3.5
            while time.monotonic() < until:
                sock.settimeout(max(0.01, until - time.monotonic()))
                try:
                    chunk = sock.recv(4096)
                except socket.timeout:
                    break
                if not chunk:
                    break
                got += chunk
            checks.check(got.startswith(b"HTTP/1.1 200 OK\r\nX-Slow: ") and 2 <= got.count(b"x") <= 4 and
                         b"\r\n\r\n" not in got, "slowhead: a header line that grows a byte a second: %r" % got)

        # silent: one client gives up after 3 s of nothing, and its
        # connection ends with it; another waits until the service gives up.
        waited = {}

        def wait_for_the_end():
            with connect_and_send(service.port, "", "silent") as sock:
                started = time.monotonic()
                try:
                    waited["data"] = sock.recv(4096)
                except OSError as error:
                    waited["data"] = error
                waited["seconds"] = time.monotonic() - started

        patient = threading.Thread(target=wait_for_the_end)
        patient.start()
        with connect_and_send(service.port, "电信一", "silent") as sock:
            sock.settimeout(3)
            try:
                data = sock.recv(4096)
            except socket.timeout:
                data = None
            checks.check(data is None, "silent: nothing comes for 3 s (got %r)" % data)
        checks.check(service.settles(service.idle + 1, silent_seconds - 3.5),
                     "silent: the connection of a client that went away ends before the service's limit")
        patient.join()
        checks.check(waited["data"] == b"" and silent_seconds - 0.5 <= waited["seconds"] < silent_seconds + 5,
                     "silent: a client that waits sees the connection closed after %d s: %r after %.1f s" %
                     (silent_seconds, waited["data"], waited["seconds"]))

        other = ask(service.port, "电信一", "soak0001")
        lines = service.draws()
        checks.check([(line["name"], line["draw"]) for line in lines] == [("soak0001", sample.flaky_draw("h", "soak0001", 0).kind)]
                     and matches(other, lines[0], "电信一", "soak0001"),
                     "with --hostile beside --flaky, only the other players are drawn: %r" % lines)
        checks.check(service.settles(service.idle, 5), "every hostile connection has ended")


def read_answer(sock):
    """One answer with a Content-Length from a connection that may stay open:
    its head and its body, or None when the connection ended first."""
    data = b""
    while b"\r\n\r\n" not in data:
        more = sock.recv(65536)
        if not more:
            return None
        data += more
    head, _, body = data.partition(b"\r\n\r\n")
    fields = {k.strip().lower(): v.strip() for k, _, v in
              (line.partition(":") for line in head.decode("latin-1").split("\r\n")[1:])}
    while len(body) < int(fields["content-length"]):
        more = sock.recv(65536)
        if not more:
            return None
        body += more
    return head, fields, body


def kept_alive(checks, work):
    """--keep-alive answers several requests on one connection, --stats-file
    counts them, --delay and the player slow answer late."""
    stats = os.path.join(work, "kept.stats.json")
    if os.path.exists(stats):
        os.remove(stats)
    with Service(work, "kept", "--keep-alive", "--stats-file", stats, "--delay", "0.3", "--hostile",
                 "--slow-seconds", "1") as service:
        with socket.create_connection(("127.0.0.1", service.port), timeout=30) as sock:
            for name, seconds, values in (("疾风剑豪", 0.3, sample.PLAYERS[("电信一", "疾风剑豪")]),
                                          ("slow", 1, sample.HOSTILE_VALUES)):
                form = ("daqu=" + percent("电信一") + "&nickname=" + percent(name)).encode("ascii")
                started = time.monotonic()
                sock.sendall(b"POST /rank/rank.php HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: %d\r\n\r\n%s"
                             % (len(form), form))
                answer = read_answer(sock)
                took = time.monotonic() - started
                checks.check(answer is not None and answer[1].get("connection") == "keep-alive" and
                             cut_values(answer[2]) == values and took >= seconds,
                             "%s on a kept connection: its values after %g s (%.2f s)" % (name, seconds, took))
        with open(stats) as f:
            counted = json.load(f)
        checks.check(counted == {"connections": 1, "requests": 2}, "--stats-file counts them: %r" % counted)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--work", required=True, help="a folder for the services' port files, logs and draws")
    args = parser.parse_args()
    work = os.path.abspath(args.work)
    checks = Checks()
    for case in (soak, narrowed, hostile, kept_alive):
        started = time.monotonic()
        before = checks.failures
        try:
            case(checks, work)
        except Exception as error:  # a case that breaks is a failure, the others still run
            checks.failures += 1
            log("FAILED:", case.__name__, "raised", repr(error))
        log("%s: %s (%.1f s)" % (case.__name__, "ok" if checks.failures == before else "FAILED",
                                 time.monotonic() - started))
    log("PASSED" if checks.failures == 0 else "FAILED (%d checks)" % checks.failures)
    return 0 if checks.failures == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
