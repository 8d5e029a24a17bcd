#!/usr/bin/env bash
# The Equipment command (Ctrl+C) opens the "Connect Equipment" window; a
# screenshot of it is kept in the build folder; Escape closes it and the
# program then ends normally.
source "$(dirname "$0")/../support/script_lib.sh"
# Not a first start: no new-profile wizard in front of the window.
printf 'ConfigVersion=2001\n' >>"$home/.config/VEZGuidingV2.conf"

has_window() {
  python3 "$support/xtool.py" title "$1"
}

start prog
wait_for_log 1
shown=0
for _ in $(seq 1 30); do
  python3 "$support/xtool.py" key Control_L+c
  for _ in $(seq 1 10); do
    has_window "Connect Equipment" && shown=1 && break
    sleep 0.1
  done
  [ $shown -eq 1 ] && break
done
[ $shown -eq 1 ] || fail "no Connect Equipment window"
sleep 0.5
mkdir -p "$build/screenshots"
python3 "$support/xtool.py" shot "$build/screenshots/connect_equipment.png" || fail "no screenshot"
[ -s "$build/screenshots/connect_equipment.png" ] || fail "empty screenshot"

closed=0
for _ in $(seq 1 20); do
  python3 "$support/xtool.py" key Escape
  sleep 0.2
  has_window "Connect Equipment" || { closed=1; break; }
done
[ $closed -eq 1 ] || fail "Escape did not close the window"
stop "$prog"
grep -q "EndModal" "$home/prog.txt" && fail "toolkit complaint about EndModal: $(cat "$home/prog.txt")"
grep -q "Shutdown complete" $(debug_logs) || fail "the equipment was not shut down"
echo "equipment window checked"
