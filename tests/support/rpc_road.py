#!/usr/bin/env python3
"""Drives a running program over its JSON-RPC event server on 127.0.0.1:PORT
through the main road: connect, guide (calibrating first), dither, and a few
parameter checks. Every line the server sends must be valid JSON."""
import json
import socket
import sys
import time

from rpc_client import RpcClient

port = int(sys.argv[1])
client = RpcClient(port)
events = client.events
bad = client.bad
pump = client.pump
call = client.call


def expect(cond, what):
    if not cond:
        sys.exit("FAIL: " + what + "\nlast events: " + json.dumps([e["Event"] for e in events[-15:]]))


def names():
    return [e["Event"] for e in events]


pump(lambda: "AppState" in names(), 10)
expect(names()[:1] == ["Version"] and "AppState" in names(), "catch-up starts with Version and has AppState")

expect(call("set_exposure", [500]).get("result") == 1, "set_exposure 500 answers 1")
r = call("set_exposure", [2001])
expect(r.get("error", {}).get("code") == 1, "set_exposure 2001 fails with error 1")
r = call("set_exposure", ["2000"])
expect(r.get("error", {}).get("code") == -32602, "set_exposure \"2000\" is an invalid param")
expect(len(call("get_exposure_durations")["result"]) == 22, "22 exposure durations")
r = call("clear_calibration", ["both", "x"])
expect(r.get("error", {}).get("code") == -32602, "clear_calibration both x is an invalid param")

expect(call("set_connected", [True], timeout=30).get("result") == 0, "set_connected true answers 0")
expect(call("get_connected").get("result") is True, "get_connected is true")

settle = {"pixels": 1.5, "time": 3, "timeout": 90}
expect(call("guide", [settle]).get("result") == 0, "guide answers 0")
expect(pump(lambda: "SettleDone" in names(), 150), "the guide operation settles")
order = [n for n in names() if n in ("StartCalibration", "CalibrationComplete", "StartGuiding")]
expect(order[:3] == ["StartCalibration", "CalibrationComplete", "StartGuiding"],
       "calibration, then guiding, in order: %s" % order)
done = [e for e in events if e["Event"] == "SettleDone"][-1]
expect(done.get("Status") == 0, "SettleDone reports success: %s" % json.dumps(done))
steps = [e for e in events if e["Event"] == "GuideStep"]
expect(len(steps) > 0, "guide steps were sent")
expect("Settling" in names(), "Settling events while settling")
for e in events:
    for k in ("Event", "Timestamp", "Host", "Inst"):
        expect(k in e, "event has %s: %s" % (k, json.dumps(e)))

before = len(events)
r = call("dither", [3, False, settle])
expect(r.get("result") == 0, "dither while guiding answers 0: %s" % json.dumps(r))
expect("GuidingDithered" in [e["Event"] for e in events[before:]], "GuidingDithered before the reply")
expect(pump(lambda: [e["Event"] for e in events[before:]].count("SettleDone") >= 1, 120), "the dither settles")

# Eight more clients see the same guide-step frames, each line valid JSON.
others = []
for _ in range(8):
    c = socket.create_connection(("127.0.0.1", port), timeout=10)
    others.append([c, b"", []])
# Two hundred frames of guiding, read by all eight at once.
end = time.time() + 200
while time.time() < end and min(len(o[2]) for o in others) < 200:
    for o in others:
        o[0].settimeout(0.05)
        try:
            data = o[0].recv(65536)
        except socket.timeout:
            continue
        o[1] += data
        while b"\n" in o[1]:
            line, o[1] = o[1].split(b"\n", 1)
            msg = json.loads(line)
            if msg.get("Event") == "GuideStep":
                o[2].append(msg["Frame"])
frames = [o[2] for o in others]
expect(min(len(f) for f in frames) >= 200, "each extra client got 200 guide steps: %s" % [len(f) for f in frames])
common = set(frames[0])
for f in frames[1:]:
    common &= set(f)
expect(len(common) >= 190, "the clients share their guide-step frames: %d in common" % len(common))
for f in frames:
    shared = [x for x in f if x in common]
    expect(shared == sorted(common), "same frames in the same order")
for o in others:
    o[0].close()

saved = call("save_image")
expect(bool(saved.get("result", {}).get("filename")), "save_image names a file: %s" % json.dumps(saved))
expect(open(saved["result"]["filename"], "rb").read(6) == b"SIMPLE", "the saved file is FITS")
r = call("set_paused", [True, "full"])
expect(r.get("result") == 0, "set_paused full answers 0")
expect("Paused" in names(), "Paused event")
expect(call("get_app_state").get("result") == "Paused", "app state Paused")

expect(call("stop_capture").get("result") == 0, "stop_capture answers 0")
pump(lambda: False, 2)
settles = names().count("SettleDone")
r = call("dither", [3, False, settle])
expect(r.get("error", {}).get("code") == 1 and r["error"].get("message") == "Dither error",
       "dither while not guiding fails with error 1 \"Dither error\": %s" % json.dumps(r))
pump(lambda: False, 2)
expect(names().count("SettleDone") == settles, "no SettleDone after a refused dither")
expect(not bad, "every line is JSON: %r" % bad[:3])
print("main road over TCP: %d events, %d guide steps" % (len(events), len(steps)))
