#!/usr/bin/env python3
"""Scriptable HTTP test server for the web request conformance tests.

It listens on 127.0.0.1 and 127.0.0.2 (same port) and writes that port to
DIR/port once it accepts connections. Routes, by the path of the request
target (an absolute-form target, as a client sends it to a proxy, is served
the same way, so the server doubles as a simple HTTP proxy):

  /r/ID...     replies with the bytes of DIR/replies/ID exactly as written,
               then closes the connection
  /big/N...    a body of N bytes of a fixed pattern, with Content-Length
  /bigutf8/N/chinese, /bigutf8/N/ascii
               N bytes of UTF-8 text declared as such: Chinese characters
               with a little markup, or markup with a little Chinese
  /endless/... a body that never ends (UTF-8 Chinese text declared as such
               when the path holds "utf8", else the fixed pattern)
  /trickle/... a 200 response whose body comes one byte a second, for ever
  /slowhead/.. a status line, then header text one byte a second, for ever
  /longhead/.. a status line, then header lines as fast as they go, for ever
  /reset/...   a response declaring 1,000,000 bytes of body that sends 5,000
               of them, then resets the connection
  /resethead/. a status line and part of a header line, then a reset
  /silent/...  no answer at all: the connection is held, silent, until the
               client goes away (or 300 s pass)
  other        404

The never-ending routes stop when the client goes away, and then create
DIR/gone/WORD, WORD being the last word of the request's path.

It also holds a port on 127.0.0.1 where no connection can be made: its
listening socket's queue is full and never taken from, so a client's
connection attempt gets no answer at all. That port goes to DIR/stalled-port.

Every request is recorded byte for byte (head and body) as
DIR/requests/KEY-SEQ, KEY being ID for /r/ routes and "other" otherwise, SEQ
counting from 1 per key. The server ends by itself after --lifetime seconds,
or as soon as the process that started it is gone.
"""
import argparse
import os
import re
import socket
import struct
import socketserver
import threading
import time

PATTERN = b"abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ\n"
ADDRESSES = ("127.0.0.1", "127.0.0.2")


def pattern_bytes(n, cache={}):
    if n not in cache:
        cache.clear()
        cache[n] = (PATTERN * (n // len(PATTERN) + 1))[:n]
    return cache[n]


UTF8_PATTERNS = {
    "chinese": ("<tr><td>" + "段位隐藏分排位胜场最近登录" * 8 + "</td></tr>\r\n").encode(),
    "ascii": ("<tr><td class=\"value\">2345</td><td>54%</td><td>段位</td></tr>\r\n" * 4).encode(),
}


def utf8_bytes(n, kind, cache={}):
    key = (n, kind)
    if key not in cache:
        cache.clear()
        pattern = UTF8_PATTERNS[kind]
        cache[key] = (pattern * (n // len(pattern) + 1))[:n]
    return cache[key]


class Recorder:
    def __init__(self, directory):
        self.directory = directory
        self.lock = threading.Lock()
        self.counts = {}
        os.makedirs(os.path.join(directory, "requests"), exist_ok=True)
        os.makedirs(os.path.join(directory, "replies"), exist_ok=True)

    def record(self, key, data):
        with self.lock:
            seq = self.counts.get(key, 0) + 1
            self.counts[key] = seq
            path = os.path.join(self.directory, "requests", "%s-%d" % (key, seq))
            with open(path + ".tmp", "wb") as f:
                f.write(data)
            os.replace(path + ".tmp", path)


class Handler(socketserver.StreamRequestHandler):
    def handle(self):
        while self.serve_one():
            pass

    def serve_one(self):
        head = b""
        while True:
            line = self.rfile.readline(65537)
            if not line:
                return False
            head += line
            if line in (b"\r\n", b"\n"):
                break
        lines = head.split(b"\r\n")
        request_line = lines[0].split(b" ")
        target = request_line[1] if len(request_line) > 1 else b"/"
        length = 0
        expect_continue = False
        for header in lines[1:]:
            name, _, value = header.partition(b":")
            name = name.strip().lower()
            if name == b"content-length":
                length = int(value.strip() or b"0")
            elif name == b"expect" and value.strip().lower() == b"100-continue":
                expect_continue = True
        if expect_continue:
            self.wfile.write(b"HTTP/1.1 100 Continue\r\n\r\n")
            self.wfile.flush()
        body = self.rfile.read(length) if length else b""

        path = re.sub(rb"^[a-zA-Z]+://[^/]*", b"", target)
        scripted = re.match(rb"^/r/([A-Za-z0-9_.-]+)", path)
        big = re.match(rb"^/big/([0-9]+)", path)
        key = scripted.group(1).decode() if scripted else "other"
        self.server.recorder.record(key, head + body)

        if scripted:
            try:
                with open(os.path.join(self.server.recorder.directory, "replies", key), "rb") as f:
                    reply = f.read()
            except OSError:
                reply = b"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"
            self.wfile.write(reply)
            self.wfile.flush()
            return False
        bigutf8 = re.match(rb"^/bigutf8/([0-9]+)/(chinese|ascii)", path)
        if bigutf8:
            n = int(bigutf8.group(1))
            self.wfile.write(b"HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n"
                             b"Content-Length: %d\r\n\r\n" % n)
            data = memoryview(utf8_bytes(n, bigutf8.group(2).decode()))
            for start in range(0, n, 1 << 20):
                self.wfile.write(data[start:start + (1 << 20)])
            self.wfile.flush()
            return True
        hostile = re.match(rb"^/(endless|trickle|slowhead|longhead|reset|resethead|silent)/", path)
        if hostile:
            try:
                self.misbehave(hostile.group(1).decode(), path)
            except OSError:
                # The client went away: say so under the path's last word.
                word = re.sub(rb"[^A-Za-z0-9_.-]", b"", path.rsplit(b"/", 1)[-1]).decode() or "x"
                gone = os.path.join(self.server.recorder.directory, "gone")
                os.makedirs(gone, exist_ok=True)
                open(os.path.join(gone, word), "w").close()
            return False
        if big:
            n = int(big.group(1))
            self.wfile.write(b"HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                             b"Content-Length: %d\r\n\r\n" % n)
            data = memoryview(pattern_bytes(n))
            for start in range(0, n, 1 << 20):
                self.wfile.write(data[start:start + (1 << 20)])
            self.wfile.flush()
            return True
        self.wfile.write(b"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n")
        self.wfile.flush()
        return True


    def misbehave(self, kind, path):
        out = self.wfile
        if kind == "endless":
            utf8 = b"utf8" in path
            out.write(b"HTTP/1.1 200 OK\r\nContent-Type: text/html%s\r\n\r\n"
                      % (b"; charset=utf-8" if utf8 else b""))
            chunk = ("<td>段位</td>\r\n".encode() * 4096) if utf8 else pattern_bytes(1 << 16)
            while True:
                out.write(chunk)
        elif kind == "trickle":
            self.drip(b"HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n", b"x")
        elif kind == "slowhead":
            self.drip(b"HTTP/1.1 200 OK\r\n", b"X")
        elif kind == "longhead":
            out.write(b"HTTP/1.1 200 OK\r\n")
            line = b"X-Filler: " + b"f" * 100 + b"\r\n"
            while True:
                out.write(line * 64)
        elif kind in ("reset", "resethead"):
            if kind == "reset":
                out.write(b"HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\n" + pattern_bytes(5000))
            else:
                out.write(b"HTTP/1.1 200 OK\r\nContent-Ty")
            out.flush()
            time.sleep(0.2)
            # A close with a zero linger time sends a reset instead of a FIN.
            self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            self.connection.close()
        elif kind == "silent":
            # Until the client hangs up: a read that gives nothing.
            self.connection.settimeout(300)
            try:
                while self.connection.recv(4096):
                    pass
            except OSError:
                pass


    def drip(self, start, byte):
        """Sends `start`, then `byte` once a second, for ever."""
        self.wfile.write(start)
        self.wfile.flush()
        while True:
            time.sleep(1)
            self.wfile.write(byte)
            self.wfile.flush()


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


def listen(recorder):
    """Binds both addresses to one free port; retries when the second is taken."""
    for _ in range(50):
        first = Server((ADDRESSES[0], 0), Handler)
        port = first.server_address[1]
        try:
            second = Server((ADDRESSES[1], port), Handler)
        except OSError:
            first.server_close()
            continue
        for server in (first, second):
            server.recorder = recorder
        return port, (first, second)
    raise SystemExit("no free port on both loopback addresses")


def stall():
    """A listening socket whose queue of connections is full: Linux drops
    the next connection attempt's SYN, and the client waits for an answer
    that never comes. Gives the port (the sockets stay open)."""
    listener = socket.socket()
    listener.bind((ADDRESSES[0], 0))
    listener.listen(0)
    port = listener.getsockname()[1]
    filler = socket.create_connection((ADDRESSES[0], port))
    stall.kept = (listener, filler)
    return port


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--dir", required=True)
    parser.add_argument("--lifetime", type=float, default=900)
    args = parser.parse_args()

    recorder = Recorder(args.dir)
    port, servers = listen(recorder)
    for server in servers:
        threading.Thread(target=server.serve_forever, daemon=True).start()
    stalled_file = os.path.join(args.dir, "stalled-port")
    with open(stalled_file + ".tmp", "w") as f:
        f.write(str(stall()))
    os.replace(stalled_file + ".tmp", stalled_file)
    port_file = os.path.join(args.dir, "port")
    with open(port_file + ".tmp", "w") as f:
        f.write(str(port))
    os.replace(port_file + ".tmp", port_file)

    parent = os.getppid()
    deadline = time.monotonic() + args.lifetime
    while time.monotonic() < deadline and os.getppid() == parent:
        time.sleep(0.2)
    os._exit(0)


if __name__ == "__main__":
    main()
