#!/usr/bin/env bash
# Runs a command on the current display with a window manager beside it.
set -u
openbox >/dev/null 2>&1 &
wm=$!
sleep 0.3
"$@"
rc=$?
kill "$wm" 2>/dev/null
wait "$wm" 2>/dev/null
exit $rc
