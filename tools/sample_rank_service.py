#!/usr/bin/env python3
"""A stand-in for the rank lookup service, for tests and for trying the
program offline.

It answers POST /rank/rank.php with the form fields daqu (network label) and
nickname (player name), both UTF-8, with an HTML page in UTF-8 that declares
its charset near the top. A known player gets a two-column table, one row per
field: the header cell ends its line with CR LF and the value cell follows on
the next line. An unknown player gets a page without the table.

Every request is recorded byte for byte, as received (request line, header
lines, blank line, body), in RECORD_DIR/0001.http, 0002.http, ... Each file
appears complete (written aside and renamed), so a test may poll for it.

With --hostile, more players (any region) make the service misbehave, for
the tests of a program that must survive it:
  endless      a page in UTF-8 that never ends
  trickle      a page that comes one byte a second, for ever
  hugevalue    a table whose tier cell holds 5,000,000 characters
  cookies      the table of Abc, behind 5,000 Set-Cookie header lines
  error503     status 503, a small error page without the table
  error404     status 404, the same kind of page
  error500     status 500, and yet the table of Abc of 电信一 (HOSTILE_VALUES)
  silent       the request is read and never answered; the connection stays
               open until the client goes away or --silent-seconds pass
  slowhead     a status line, then a header line one byte a second that never
               ends, until the client goes away or --silent-seconds pass
  brokenhead   a status line and part of a header line, then a reset (RST)
  brokenbody   a 200 that promises 900 bytes, sends 40, then a reset
  brokenchunk  a chunked 200 that sends one chunk and closes (no last chunk)
  slow         the table of Abc of 电信一 (HOSTILE_VALUES), after --slow-seconds

--delay SECONDS answers every query after that long (the hostile players
and the flaky mode keep their own timing), as a distant service would.

The service closes each connection after its answer ("Connection: close")
unless --keep-alive is given: then a whole answer keeps the connection open
for the client's next request, as most web servers do. With --stats-file,
the number of connections accepted and of requests read so far is written
there after each request, as JSON: {"connections": 3, "requests": 10}.

With --flaky SEED, every query (a POST to /rank/rank.php) gets an answer of a
kind drawn at random, in the proportions of the table FLAKY_KINDS: a normal
page, or one of the ways a service fails (a reset inside the body, a 503, a
delay, a head cut short, an empty body, a body over 16 MiB, a trickle). The
draw for a query depends only on SEED, the name and how many times that name
was asked before (see flaky_draw), so several clients in parallel get the same
draws in any arrival order, and a second run with the same SEED repeats them.
A normal page holds values made from the name alone (flaky_values), so an
answer given to the wrong name shows. With --hostile too, the players above
keep their own answers and are not drawn. Each draw is appended to
--draw-log as one JSON line before the answer starts:
  {"seq": 1, "ask": 0, "region": "电信一", "name": "soak0008", "draw": "normal",
   "status": 200, "values": ["流光翡翠 II", "2503", "978", "54%", "2024-11-28 19:20"]}
seq counts queries in arrival order, ask is how many times the name was asked
before; status is the HTTP status sent (null if none), values the five values
sent (null if the page holds none); a delay also gives "delay" in seconds.

The service stops by itself after --lifetime seconds, and on SIGTERM or SIGINT.
Standard library only.

    sample_rank_service.py --port 0 --port-file /tmp/port --record-dir /tmp/requests
    sample_rank_service.py --port 8787 --flaky 1 --draw-log /tmp/draws.jsonl --lifetime 86400
"""

import argparse
import collections
import datetime
import hashlib
import html
import json
import os
import select
import signal
import socket
import socketserver
import struct
import sys
import threading
import time
import urllib.parse

PATH = "/rank/rank.php"
FIELDS = ("段位", "隐藏分", "排位胜场", "排位胜率", "最近登录")
# What the program looks for in a reply: a header cell that ends its line.
MARKERS = tuple(("<td>%s</td>\r\n" % field).encode("utf-8") for field in FIELDS)
MAX_HEADER_BYTES = 64 * 1024
MAX_BODY_BYTES = 1024 * 1024

# (network label, player name) -> the five values in FIELDS order. The empty
# label is what the program sends for the education network and for no pick.
PLAYERS = {
    ("电信一", "Abc"): ("钻石 II", "2345", "312", "54%", "2024-05-01 21:13"),
    ("电信一", "疾风剑豪"): ("大师", "2688", "1024", "61%", "2024-05-03 09:05"),
    ("网通三", "Faker Jr"): ("王者", "3012", "876", "66%", "2024-05-02 23:59"),
    ("电信十九", "小 明"): ("黄金 I", "1876", "203", "51%", "2024-04-30 12:00"),
    ("", "Abc"): ("白银 III", "1320", "45", "48%", "2024-04-28 18:30"),
}

REASONS = {200: "OK", 400: "Bad Request", 404: "Not Found", 405: "Method Not Allowed",
           413: "Payload Too Large", 500: "Internal Server Error", 503: "Service Unavailable"}


def page_lines(title):
    return ["<!DOCTYPE html>", "<html>", "<head>", '<meta charset="utf-8">', "<title>" + title + "</title>",
            "</head>", "<body>"]


def table_page(region, name, values):
    """The HTML reply for one query, with the table of values (None: a page
    that says the player is unknown), as text the caller encodes as UTF-8."""
    lines = page_lines("英雄联盟隐藏分查询")
    who = html.escape(name) + "（" + (html.escape(region) or "教育网") + "）"
    if values is None:
        lines.append("<p>没有找到玩家 " + who + " 的数据。</p>")
    else:
        lines.append("<h1>" + who + "</h1>")
        lines.append('<table class="rank">')
        for field, value in zip(FIELDS, values):
            lines += ["  <tr>", "    <td>" + field + "</td>", "    <td>" + html.escape(value) + "</td>", "  </tr>"]
        lines.append("</table>")
    lines += ["</body>", "</html>", ""]
    return "\r\n".join(lines)


def rank_page(region, name):
    """The reply for one of PLAYERS, or the unknown player's page."""
    return table_page(region, name, PLAYERS.get((region, name)))


ERROR_TEXTS = {404: "页面不存在。", 500: "服务器内部出错。", 503: "服务暂时不可用，请稍后再试。"}


def error_page(status):
    """A small error page of a web server, without the table."""
    title = "%d %s" % (status, REASONS[status])
    return "\r\n".join(page_lines(title) + ["<h1>" + title + "</h1>", "<p>" + ERROR_TEXTS[status] + "</p>",
                                            "</body>", "</html>", ""])


# Page text that holds no field marker, to pad or to trickle. One shared
# buffer: a reply of 17 MiB writes it again and again, never copies it.
FILLER = ("<p>这一段只是为了让回复变大。</p>\r\n" * 1500).encode("utf-8")
TRICKLE_TEXT = ("\r\n".join(page_lines("请稍候") + ["<h1>请稍候</h1>", ""])).encode("utf-8") + FILLER[:4096]


HOSTILE = ("endless", "trickle", "hugevalue", "cookies", "error503", "error404", "error500", "silent",
           "slowhead", "brokenhead", "brokenbody", "brokenchunk", "slow")
# The values error500 still sends.
HOSTILE_VALUES = PLAYERS[("电信一", "Abc")]

# The kinds of answer of the flaky mode and their share of the draws, in
# percent. Each kind other than normal comes up often enough to be seen many
# times in a few hundred queries; the two that cost time are rarer.
FLAKY_KINDS = (
    # kind          share  status  what is sent
    ("normal",      45,    200),   # the page with the table of flaky_values(name)
    ("reset_body",  9,     200),   # Content-Length of the whole page, a part before the first marker, RST
    ("error503",    9,     503),   # an error page without the table
    ("delay",       9,     200),   # the normal page after 1.0 to 2.0 s
    ("closed_head", 9,     200),   # the status line and part of the headers, then FIN
    ("empty",       9,     200),   # Content-Length: 0
    ("too_large",   5,     200),   # the table, then padding to a body of 17 MiB and more
    ("trickle",     5,     200),   # a page without the table, a byte each 0.5 s, no Content-Length
)
KIND_NAMES = tuple(kind for kind, _, _ in FLAKY_KINDS)
TOO_LARGE_PADDING = 17 * 1024 * 1024
TRICKLE_INTERVAL = 0.5

Draw = collections.namedtuple("Draw", "kind status values delay cut")


def unit(digest, index):
    """The index-th 8 bytes of a digest as a number in [0, 1)."""
    return int.from_bytes(digest[8 * index:8 * index + 8], "big") / 2.0 ** 64


def flaky_draw(seed, name, ask, kinds=KIND_NAMES):
    """The answer the flaky mode gives to the ask-th query (from 0) for name.

    The draw is SHA-256 of the JSON text [seed, name, ask]: its first 8 bytes
    pick the kind by the shares of FLAKY_KINDS (among kinds only), the next 8
    the delay (1.0 to 2.0 s), the next 8 where a reset body is cut (a fraction
    of the text before the first marker)."""
    digest = hashlib.sha256(json.dumps([str(seed), name, ask]).encode("utf-8")).digest()
    table = [(kind, share, status) for kind, share, status in FLAKY_KINDS if kind in kinds]
    point = unit(digest, 0) * sum(share for _, share, _ in table)
    for kind, share, status in table:
        if point < share:
            break
        point -= share
    values = flaky_values(name) if kind in ("normal", "delay", "too_large") else None
    delay = round(1.0 + unit(digest, 1), 3) if kind == "delay" else None
    return Draw(kind, status, values, delay, unit(digest, 2))


TIERS = ("坚韧黑铁 IV", "英勇黄铜 III", "不屈白银 II", "荣耀黄金 I", "华贵铂金 III", "流光翡翠 II",
         "璀璨钻石 IV", "超凡大师", "傲世宗师", "最强王者")


def flaky_values(name):
    """The five values of a name in the flaky mode, made from SHA-256 of the name."""
    d = hashlib.sha256(("values\n" + name).encode("utf-8")).digest()
    login = datetime.datetime(2024, 1, 1) + datetime.timedelta(minutes=int.from_bytes(d[6:9], "big") % (366 * 1440))
    return (TIERS[d[0] % len(TIERS)], str(900 + int.from_bytes(d[1:3], "big") % 2400),
            str(int.from_bytes(d[3:5], "big") % 1500), "%d%%" % (35 + d[5] % 40), login.strftime("%Y-%m-%d %H:%M"))


class Flaky:
    """The draws of the flaky mode, counted per name, and their log."""

    def __init__(self, seed, kinds, log_path):
        self.seed, self.kinds = seed, kinds
        self.lock = threading.Lock()
        self.seq = 0
        self.asked = {}  # name -> how many times it was asked: one entry per name, not per query
        self.log = open(log_path, "a", encoding="utf-8") if log_path else None

    def draw(self, region, name):
        with self.lock:
            self.seq += 1
            ask = self.asked.get(name, 0)
            self.asked[name] = ask + 1
            draw = flaky_draw(self.seed, name, ask, self.kinds)
            if self.log:
                line = {"seq": self.seq, "ask": ask, "region": region, "name": name, "draw": draw.kind,
                        "status": draw.status, "values": draw.values}
                if draw.delay is not None:
                    line["delay"] = draw.delay
                self.log.write(json.dumps(line, ensure_ascii=False) + "\n")
                self.log.flush()
        return draw


class Recorder:
    def __init__(self, directory):
        self.directory = directory
        self.count = 0
        self.lock = threading.Lock()
        if directory:
            os.makedirs(directory, exist_ok=True)

    def record(self, raw):
        if not self.directory:
            return
        with self.lock:
            self.count += 1
            name = "%04d.http" % self.count
        path = os.path.join(self.directory, name)
        with open(path + ".part", "wb") as f:
            f.write(raw)
        os.replace(path + ".part", path)


class Stats:
    """Connections accepted and requests read, written to a file as they change."""

    def __init__(self, path):
        self.path = path
        self.lock = threading.Lock()
        self.connections = self.requests = 0

    def count(self, connections=0, requests=0):
        with self.lock:
            self.connections += connections
            self.requests += requests
            if self.path and requests:
                write_atomically(self.path, json.dumps({"connections": self.connections,
                                                        "requests": self.requests}) + "\n")


class Handler(socketserver.StreamRequestHandler):
    timeout = 30  # a client that stalls loses its connection, not the service

    def handle(self):
        self.server.stats.count(connections=1)
        try:
            while True:
                head = self.read_head()
                if head is None:
                    return
                self.server.stats.count(requests=1)
                # Set by reply() when the answer leaves the connection open.
                self.keep_open = False
                request_line, headers = self.parse_head(head)
                length = self.content_length(headers)
                if length is None:
                    self.server.recorder.record(head)
                    return self.reply(400, "text/plain; charset=utf-8", "bad Content-Length\n")
                if length > MAX_BODY_BYTES:
                    self.server.recorder.record(head)
                    return self.reply(413, "text/plain; charset=utf-8", "body too large\n")
                body = self.rfile.read(length)
                self.server.recorder.record(head + body)
                self.answer(request_line, body)
                if not self.keep_open:
                    return
        except (OSError, ValueError):
            pass  # the client went away or sent something unreadable

    def read_head(self):
        """The request line and header lines up to and including the blank line."""
        head = b""
        while True:
            line = self.rfile.readline(MAX_HEADER_BYTES + 1)
            if not line:
                return None
            if line in (b"\r\n", b"\n"):
                if head:
                    return head + line
                continue  # blank lines before the request line are allowed
            head += line
            if len(head) > MAX_HEADER_BYTES:
                raise ValueError("header too large")

    @staticmethod
    def parse_head(head):
        lines = head.decode("latin-1").splitlines()
        headers = {}
        for line in lines[1:]:
            name, sep, value = line.partition(":")
            if sep:
                headers[name.strip().lower()] = value.strip()
        return lines[0], headers

    @staticmethod
    def content_length(headers):
        value = headers.get("content-length", "0")
        return int(value) if value.isdigit() else None

    def answer(self, request_line, body):
        parts = request_line.split()
        method, target = (parts[0], parts[1]) if len(parts) >= 2 else ("", "")
        if urllib.parse.urlsplit(target).path != PATH:
            return self.reply(404, "text/html", "<html><body><h1>404 Not Found</h1></body></html>\r\n")
        if method != "POST":
            return self.reply(405, "text/html", "<html><body><h1>405 Method Not Allowed</h1></body></html>\r\n",
                              [("Allow", "POST")])
        form = urllib.parse.parse_qs(body.decode("latin-1"), keep_blank_values=True, encoding="utf-8",
                                     errors="replace")
        region = form.get("daqu", [""])[0]
        name = form.get("nickname", [""])[0]
        if self.server.hostile and name in HOSTILE:
            return getattr(self, "hostile_" + name)(region)
        if self.server.flaky:
            draw = self.server.flaky.draw(region, name)
            return getattr(self, "flaky_" + draw.kind)(region, name, draw)
        if self.server.delay and self.client_gone(self.server.delay):
            return
        self.reply(200, "text/html", rank_page(region, name))

    # --- Players that make the service misbehave (with --hostile) ----------

    def hostile_endless(self, region):
        self.wfile.write(b"HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n\r\n")
        chunk = rank_page(region, "Abc").encode("utf-8") * 64
        while True:
            self.wfile.write(chunk)

    def hostile_trickle(self, region):
        self.wfile.write(b"HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n\r\n")
        self.wfile.flush()
        for byte in rank_page(region, "Abc").encode("utf-8") * 1000:
            time.sleep(1)
            self.wfile.write(bytes([byte]))
            self.wfile.flush()

    def hostile_hugevalue(self, region):
        page = rank_page(region, "Abc").replace(html.escape(PLAYERS[("电信一", "Abc")][0]), "段" * 5000000, 1)
        self.reply(200, "text/html; charset=utf-8", page)

    def hostile_cookies(self, region):
        cookies = [("Set-Cookie", "c%d=%d; path=/" % (i, i)) for i in range(5000)]
        self.reply(200, "text/html; charset=utf-8", rank_page("电信一", "Abc"), cookies)

    def hostile_error503(self, region):
        self.reply(503, "text/html; charset=utf-8", error_page(503))

    def hostile_error404(self, region):
        self.reply(404, "text/html; charset=utf-8", error_page(404))

    def hostile_error500(self, region):
        self.reply(500, "text/html; charset=utf-8", table_page(region, "error500", HOSTILE_VALUES))

    def hostile_silent(self, region):
        self.client_gone(self.server.silent_seconds)

    def hostile_slowhead(self, region):
        self.wfile.write(b"HTTP/1.1 200 OK\r\nX-Slow: ")
        self.wfile.flush()
        deadline = time.monotonic() + self.server.silent_seconds
        while time.monotonic() < deadline and not self.client_gone(1):
            self.wfile.write(b"x")
            self.wfile.flush()

    def hostile_brokenhead(self, region):
        self.wfile.write(b"HTTP/1.1 200 OK\r\nContent-Ty")
        self.reset()

    def hostile_brokenbody(self, region):
        self.wfile.write(self.head(200, [("Content-Type", "text/html; charset=utf-8"), ("Content-Length", "900"),
                                         ("Connection", "close")]) + rank_page(region, "Abc").encode("utf-8")[:40])
        self.reset()

    def hostile_brokenchunk(self, region):
        chunk = TRICKLE_TEXT[:512]
        self.wfile.write(self.head(200, [("Content-Type", "text/html; charset=utf-8"),
                                         ("Transfer-Encoding", "chunked"), ("Connection", "close")]) +
                         b"%x\r\n" % len(chunk) + chunk + b"\r\n")
        # Returning closes the connection with a FIN and no last chunk.

    def hostile_slow(self, region):
        if not self.client_gone(self.server.slow_seconds):
            self.reply(200, "text/html; charset=utf-8", table_page(region, "slow", HOSTILE_VALUES))

    # --- The answers of the flaky mode (with --flaky) -----------------------

    def flaky_normal(self, region, name, draw):
        self.reply(200, "text/html; charset=utf-8", table_page(region, name, draw.values))

    def flaky_delay(self, region, name, draw):
        if not self.client_gone(draw.delay):
            self.flaky_normal(region, name, draw)

    def flaky_reset_body(self, region, name, draw):
        page = table_page(region, name, flaky_values(name)).encode("utf-8")
        before = page.index(MARKERS[0])
        cut = min(before, 1 + int(draw.cut * before))
        self.wfile.write(self.head(200, [("Content-Type", "text/html; charset=utf-8"),
                                         ("Content-Length", str(len(page))), ("Connection", "close")]) + page[:cut])
        self.reset()

    def flaky_error503(self, region, name, draw):
        self.reply(503, "text/html; charset=utf-8", error_page(503))

    def flaky_closed_head(self, region, name, draw):
        self.wfile.write(b"HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Le")
        # Returning closes the connection with a FIN.

    def flaky_empty(self, region, name, draw):
        self.reply(200, "text/html; charset=utf-8", "")

    def flaky_too_large(self, region, name, draw):
        page = table_page(region, name, draw.values).encode("utf-8")
        end = page.index(b"</body>")
        rounds = -(-TOO_LARGE_PADDING // len(FILLER))
        self.wfile.write(self.head(200, [("Content-Type", "text/html; charset=utf-8"),
                                         ("Content-Length", str(len(page) + rounds * len(FILLER))),
                                         ("Connection", "close")]) + page[:end])
        for _ in range(rounds):
            self.wfile.write(FILLER)  # a client that has read enough hangs up: the write fails, the answer ends
        self.wfile.write(page[end:])

    def flaky_trickle(self, region, name, draw):
        self.wfile.write(self.head(200, [("Content-Type", "text/html; charset=utf-8"), ("Connection", "close")]))
        deadline = time.monotonic() + self.server.trickle_seconds
        sent = 0
        while not self.client_gone(min(TRICKLE_INTERVAL, max(0.0, deadline - time.monotonic()))):
            if time.monotonic() >= deadline:
                break
            at = sent % len(TRICKLE_TEXT)
            self.wfile.write(TRICKLE_TEXT[at:at + 1])
            sent += 1

    # --- Helpers -----------------------------------------------------------

    def client_gone(self, seconds):
        """Waits up to seconds; True as soon as the client closes or resets
        its connection. Anything it sends meanwhile is dropped."""
        deadline = time.monotonic() + seconds
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                return False
            readable, _, _ = select.select([self.connection], [], [], left)
            if readable:
                try:
                    if not self.connection.recv(4096):
                        return True
                except OSError:
                    return True

    def reset(self):
        """Ends the connection with a reset (RST) instead of a FIN, a moment
        after what was sent: a reset that overtakes it would drop it unread."""
        self.wfile.flush()
        time.sleep(0.1)
        self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        # The socket closes only once the files made of it are closed too.
        self.rfile.close()
        self.wfile.close()
        self.connection.close()

    @staticmethod
    def head(status, fields):
        lines = ["HTTP/1.1 %d %s" % (status, REASONS[status])] + ["%s: %s" % pair for pair in fields]
        return ("\r\n".join(lines) + "\r\n\r\n").encode("latin-1")

    def reply(self, status, content_type, text, extra=()):
        body = text.encode("utf-8")
        self.keep_open = self.server.keep_alive
        fields = [("Content-Type", content_type), ("Content-Length", str(len(body))),
                  ("Connection", "keep-alive" if self.keep_open else "close")]
        self.wfile.write(self.head(status, fields + list(extra)) + body)
        self.wfile.flush()


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True
    request_queue_size = 128  # many clients may connect at once


def write_atomically(path, text):
    with open(path + ".part", "w") as f:
        f.write(text)
    os.replace(path + ".part", path)


def kind_list(text):
    kinds = tuple(kind.strip() for kind in text.split(",") if kind.strip())
    unknown = [kind for kind in kinds if kind not in KIND_NAMES]
    if not kinds or unknown:
        raise argparse.ArgumentTypeError("kinds are " + ", ".join(KIND_NAMES))
    return kinds


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--host", default="127.0.0.1", help="address to listen on (default 127.0.0.1)")
    parser.add_argument("--port", type=int, default=0, help="port; 0 picks a free one (default)")
    parser.add_argument("--port-file", help="write the port number here once listening")
    parser.add_argument("--record-dir", help="record each request here, one file per request")
    parser.add_argument("--lifetime", type=float, default=600, help="stop after this many seconds (default 600)")
    parser.add_argument("--hostile", action="store_true", help="answer the players " + ", ".join(HOSTILE) +
                        " the way a misbehaving service would")
    parser.add_argument("--silent-seconds", type=float, default=300,
                        help="how long the player silent is kept waiting (default 300)")
    parser.add_argument("--slow-seconds", type=float, default=2,
                        help="how long the player slow waits before its answer (default 2)")
    parser.add_argument("--delay", metavar="SECONDS", type=float, default=0,
                        help="answer every query after this long (default 0)")
    parser.add_argument("--keep-alive", action="store_true",
                        help="keep each connection open after a whole answer, for the next request")
    parser.add_argument("--stats-file", metavar="FILE",
                        help="write the connections and requests counted so far here, as JSON")
    parser.add_argument("--flaky", metavar="SEED", help="answer every query with a kind drawn from SEED, the "
                        "name and how often it was asked")
    parser.add_argument("--draw-log", metavar="FILE", help="append each draw of --flaky here, one JSON line each")
    parser.add_argument("--flaky-kinds", metavar="KIND,KIND", type=kind_list, default=KIND_NAMES,
                        help="draw among these kinds only: " + ",".join(KIND_NAMES))
    parser.add_argument("--trickle-seconds", type=float, default=600,
                        help="how long a drawn trickle goes on unless the client hangs up (default 600)")
    args = parser.parse_args()
    if (args.draw_log or args.flaky_kinds != KIND_NAMES) and args.flaky is None:
        parser.error("--draw-log and --flaky-kinds go with --flaky")

    try:
        server = Server((args.host, args.port), Handler)
    except OSError as error:
        print("sample_rank_service: cannot listen on %s:%d: %s" % (args.host, args.port, error), file=sys.stderr)
        return 1
    server.recorder = Recorder(args.record_dir)
    server.hostile = args.hostile
    server.silent_seconds = args.silent_seconds
    server.slow_seconds = args.slow_seconds
    server.delay = args.delay
    server.keep_alive = args.keep_alive
    server.stats = Stats(args.stats_file)
    server.trickle_seconds = args.trickle_seconds
    server.flaky = Flaky(args.flaky, args.flaky_kinds, args.draw_log) if args.flaky is not None else None
    port = server.server_address[1]

    stop = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: stop.set())
    signal.signal(signal.SIGINT, lambda *_: stop.set())
    thread = threading.Thread(target=server.serve_forever, kwargs={"poll_interval": 0.1}, daemon=True)
    thread.start()

    print(port, flush=True)
    if args.port_file:
        write_atomically(args.port_file, "%d\n" % port)
    print("sample_rank_service: http://%s:%d%s, for %g s%s" % (
        args.host, port, PATH, args.lifetime, ", flaky (seed %s)" % args.flaky if server.flaky else ""),
        file=sys.stderr, flush=True)

    stop.wait(args.lifetime)
    server.shutdown()
    server.server_close()
    thread.join()
    return 0


if __name__ == "__main__":
    sys.exit(main())
