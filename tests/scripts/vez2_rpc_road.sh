#!/usr/bin/env bash
# A capture program's main road over TCP against the real program: a seeded
# simulator profile, connect, guide with calibration, dither, stop.
source "$(dirname "$0")/../support/script_lib.sh"
rpc_check "Simulator road" rpc_road.py
