#!/usr/bin/env python3
"""Drives a running program over its one-byte command server on
127.0.0.1:PORT (equipment connected through the JSON-RPC server on RPCPORT):
an unknown byte, status, looping, finding a star, guiding (calibrating
first), a dither, the distance, a lock position and stop."""
import json
import socket
import sys
import time

port, rpc_port = int(sys.argv[1]), int(sys.argv[2])


def connect(p):
    deadline = time.time() + 20
    while True:
        try:
            return socket.create_connection(("127.0.0.1", p), timeout=10)
        except OSError:
            if time.time() > deadline:
                sys.exit("FAIL: no server on port %d" % p)
            time.sleep(0.2)


rpc = connect(rpc_port)
rpc_buf = [b""]


def call(method, params, timeout=30):
    rpc.sendall((json.dumps({"method": method, "params": params, "id": 1}) + "\r\n").encode())
    end = time.time() + timeout
    while time.time() < end:
        while b"\n" in rpc_buf[0]:
            line, rpc_buf[0] = rpc_buf[0].split(b"\n", 1)
            msg = json.loads(line)
            if msg.get("id") == 1:
                return msg
        rpc.settimeout(max(0.1, end - time.time()))
        rpc_buf[0] += rpc.recv(65536)
    sys.exit("FAIL: no reply to " + method)


cmd = connect(port)


def ask(data, replies=1):
    cmd.sendall(bytes(data))
    got = b""
    while len(got) < replies:
        chunk = cmd.recv(16)
        if not chunk:
            sys.exit("FAIL: command server closed the connection")
        got += chunk
    return list(got)


def expect(cond, what):
    if not cond:
        sys.exit("FAIL: " + what)


def status():
    return ask([17])[0]


expect(ask([0]) == [1], "an unknown byte answers 1")
expect(status() == 0, "GETSTATUS 0 while idle")
expect(call("set_connected", [True]).get("result") == 0, "equipment connected")
expect(call("set_exposure", [500]).get("result") == 1, "exposure 500 ms")
expect(ask([19]) == [0], "LOOP answers 0")
time.sleep(2)
expect(status() == 101, "GETSTATUS 101 while looping without a star")
expect(ask([14]) == [1], "AUTOFINDSTAR finds a star")
expect(ask([20]) == [0], "STARTGUIDING answers 0")
end = time.time() + 150
seen = set()
while time.time() < end:
    s = status()
    seen.add(s)
    if s == 3:
        break
    time.sleep(0.5)
expect(3 in seen, "GETSTATUS reached 3 (guiding); seen %s" % sorted(seen))
expect(2 in seen, "calibration was reported (2) on the way; seen %s" % sorted(seen))
time.sleep(2)
expect(ask([5]) == [1], "MOVE3 while guiding with 500 ms exposures answers 1")
d = ask([10])[0]
expect(0 <= d <= 255, "REQDIST answers a distance")
lock = call("get_lock_position", [])["result"]
x, y = int(lock[0]), int(lock[1])
expect(ask([15, x & 255, x >> 8, y & 255, y >> 8, 17]) == [0], "SETLOCKPOSITION answers 0 and nothing more")
cmd.settimeout(1)
try:
    extra = cmd.recv(16)
except socket.timeout:
    extra = b""
expect(extra == b"", "the byte after the coordinates got no reply: %r" % extra)
cmd.settimeout(10)
expect(ask([18]) == [0], "STOP answers 0")
end = time.time() + 10
while time.time() < end and status() != 0:
    time.sleep(0.2)
expect(status() == 0, "GETSTATUS 0 after STOP")
print("command road over TCP: guiding reached, distance %d" % d)
