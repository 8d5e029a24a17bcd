#!/usr/bin/env bash
# A capture program's road over the one-byte command server against the real
# program with a seeded simulator profile: status, loop, find a star, guide
# with calibration, dither, distance, lock position, stop.
source "$(dirname "$0")/../support/script_lib.sh"
instance=$(free_instance) || exit 1
cat >"$(instance_conf "$instance")" <<CONF
ConfigVersion=2001
ServerMode=1
currentProfile=1
[profile/1]
name=Simulator commands
[profile/1/camera]
LastMenuChoice=Simulator
[profile/1/scope]
LastMenuChoice=On-camera
CalibrationDuration=400
[profile/1/SimCam]
nr_hot_pixels=0
CONF
start prog -i "$instance"
python3 "$support/command_road.py" $((4299 + instance)) $((4399 + instance)) || {
  echo "--- program output"
  cat "$home/prog.txt"
  echo "--- end of the debug log"
  tail -n 5 $(debug_logs)
  exit 1
}
kill -TERM "$prog"
wait "$prog" || true
