#!/usr/bin/env python3
"""Two clients of a running program on 127.0.0.1:PORT watch looping end:
a stop in the middle of an exposure and a stop while fully paused each give
exactly one "LoopingExposuresStopped" to each client; a stop while guiding
gives "GuidingStopped" and no "LoopingExposuresStopped". The guiding part runs
at 0.5 s exposures, calibrating first."""
import json
import sys
import time

from rpc_client import RpcClient

port = int(sys.argv[1])
a = RpcClient(port)
b = RpcClient(port)
clients = (a, b)


def expect(cond, what):
    if not cond:
        sys.exit("FAIL: " + what + "\nlast events: " + json.dumps(a.names()[-20:]))


def settle_all(seconds):
    """Lets the program run for a while, then takes in what each client got."""
    time.sleep(seconds)
    for c in clients:
        c.pump(lambda: False, 0.2)


for c in clients:
    expect(c.pump(lambda: "AppState" in c.names(), 10), "catch-up ends with AppState")
expect(a.call("set_exposure", [1000]).get("result") == 1, "set_exposure 1000 answers 1")
expect(a.call("set_connected", [True], timeout=30).get("result") == 0, "set_connected true answers 0")


def frames_seen(c):
    return c.count("LoopingExposures")


def loop_frames(n):
    before = [frames_seen(c) for c in clients]
    expect(a.call("loop").get("result") == 0, "loop answers 0")
    for c, f in zip(clients, before):
        expect(c.pump(lambda: frames_seen(c) >= f + n, 20), "looping frames arrive")


def stops():
    return [c.count("LoopingExposuresStopped") for c in clients]


# A stop in the middle of an exposure: a frame has just come, the next one is
# half taken.
loop_frames(2)
a.pump(lambda: False, 0.5)
before = stops()
expect(a.call("stop_capture").get("result") == 0, "stop_capture answers 0")
settle_all(3)
expect([s - p for s, p in zip(stops(), before)] == [1, 1],
       "one LoopingExposuresStopped each after a stop mid-exposure: %s -> %s" % (before, stops()))

# A stop while fully paused.
loop_frames(1)
expect(a.call("set_paused", [True, "full"]).get("result") == 0, "set_paused full answers 0")
settle_all(2)
before = stops()
expect(a.call("stop_capture").get("result") == 0, "stop_capture answers 0")
settle_all(3)
expect([s - p for s, p in zip(stops(), before)] == [1, 1],
       "one LoopingExposuresStopped each after a stop while paused: %s -> %s" % (before, stops()))
expect(a.call("set_paused", [False]).get("result") == 0, "set_paused false answers 0")

# Guiding at 0.5 s exposures, calibrating first, then a stop while guiding.
expect(a.call("set_exposure", [500]).get("result") == 1, "set_exposure 500 answers 1")
settle = {"pixels": 1.5, "time": 3, "timeout": 120}
expect(a.call("guide", [settle]).get("result") == 0, "guide answers 0")
expect(a.pump(lambda: "SettleDone" in a.names(), 240), "the guide operation settles")
done = [e for e in a.events if e["Event"] == "SettleDone"][-1]
expect(done.get("Status") == 0, "calibrated and settled: %s" % json.dumps(done))
expect("CalibrationComplete" in a.names() and "StartGuiding" in a.names(), "calibration, then guiding")
before = stops()
guiding_stops = [c.count("GuidingStopped") for c in clients]
expect(a.call("stop_capture").get("result") == 0, "stop_capture answers 0")
settle_all(3)
expect([c.count("GuidingStopped") - g for c, g in zip(clients, guiding_stops)] == [1, 1],
       "one GuidingStopped each after a stop while guiding")
expect(stops() == before, "no LoopingExposuresStopped after a stop while guiding: %s -> %s" % (before, stops()))
for c in clients:
    expect(not c.bad, "every line is JSON: %r" % c.bad[:3])
print("looping stops over TCP: %d and %d events" % (len(a.events), len(b.events)))
