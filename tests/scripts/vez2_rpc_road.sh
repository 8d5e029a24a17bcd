#!/usr/bin/env bash
# A capture program's main road over TCP against the real program: a seeded
# simulator profile, connect, guide with calibration, dither, stop.
source "$(dirname "$0")/../support/script_lib.sh"
instance=7
port=$((4399 + instance))
cat >"$home/.config/VEZGuidingV2-instance$instance.conf" <<CONF
ConfigVersion=2001
ServerMode=1
currentProfile=1
[profile/1]
name=Simulator road
[profile/1/camera]
LastMenuChoice=Simulator
[profile/1/scope]
LastMenuChoice=On-camera
CONF
start prog -i "$instance"
python3 "$support/rpc_road.py" "$port" || {
  echo "--- program output"
  cat "$home/prog.txt"
  exit 1
}
kill -TERM "$prog"
wait "$prog" || true
