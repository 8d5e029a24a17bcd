"""A client of the program's JSON-RPC event server on 127.0.0.1: a reader
thread collects events and replies; every line must be valid JSON."""
import json
import queue
import socket
import sys
import threading
import time


class RpcClient:
    def __init__(self, port, wait=20):
        deadline = time.time() + wait
        self.sock = None
        while self.sock is None:
            try:
                self.sock = socket.create_connection(("127.0.0.1", port), timeout=5)
            except OSError:
                if time.time() > deadline:
                    sys.exit("FAIL: no server on port %d" % port)
                time.sleep(0.2)
        self.sock.settimeout(None)
        self.lines = queue.Queue()
        self.bad = []
        self.events = []
        self.replies = {}
        self.next_id = 1
        threading.Thread(target=self._reader, daemon=True).start()

    def _reader(self):
        buf = b""
        while True:
            try:
                data = self.sock.recv(65536)
            except OSError:
                data = b""
            if not data:
                self.lines.put(None)
                return
            buf += data
            while b"\n" in buf:
                line, buf = buf.split(b"\n", 1)
                line = line.strip(b"\r")
                if not line:
                    continue
                try:
                    self.lines.put(json.loads(line))
                except ValueError:
                    self.bad.append(line)

    def pump(self, until, timeout):
        """Takes in lines until until() holds (True) or the time is up (False)."""
        end = time.time() + timeout
        while not until():
            left = end - time.time()
            if left <= 0:
                return False
            try:
                msg = self.lines.get(timeout=left)
            except queue.Empty:
                return False
            if msg is None:
                sys.exit("FAIL: server closed the connection")
            if "Event" in msg:
                self.events.append(msg)
            elif "id" in msg:
                self.replies[msg["id"]] = msg
        return True

    def call(self, method, params=None, timeout=10):
        rid = self.next_id
        self.next_id += 1
        req = {"method": method, "id": rid}
        if params is not None:
            req["params"] = params
        self.sock.sendall((json.dumps(req) + "\r\n").encode())
        if not self.pump(lambda: rid in self.replies, timeout):
            sys.exit("FAIL: no reply to %s" % method)
        return self.replies[rid]

    def names(self):
        return [e["Event"] for e in self.events]

    def count(self, name):
        return self.names().count(name)
