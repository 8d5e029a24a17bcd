#!/usr/bin/env bash
# One running copy per instance number: a second instance 1 says so and ends
# without a main window; instance 2 runs alongside with its own store.
source "$(dirname "$0")/../support/script_lib.sh"

start first
wait_for_log 1

start second -i 1
for _ in $(seq 1 50); do
  grep -q "already running" "$home/second.txt" && break
  sleep 0.1
done
grep -q "VEZ2 instance 1 is already running. Use the -i INSTANCE_NUM command-line option to start a different instance." \
  "$home/second.txt" || fail "no instance message: $(cat "$home/second.txt")"
# The message box waits for its OK (on a busy machine it may take a while to
# appear and take the focus).
for _ in $(seq 1 100); do
  kill -0 "$second" 2>/dev/null || break
  python3 "$support/xtool.py" key Return
  sleep 0.3
done
kill -0 "$second" 2>/dev/null && fail "the second copy did not end"
wait "$second"
[ "$(cat $(debug_logs) | grep -c "begins execution")" -eq 1 ] || fail "the second copy started a debug log"
[ "$(wc -l <"$home/.config/VEZGuidingV2-instance2.conf")" -eq 1 ] || fail "instance 2 store written before instance 2 ran"

start third -i 2
wait_for_log 2
stop "$third"
stop "$first"
grep -q "^ConfigVersion=" "$home/.config/VEZGuidingV2-instance2.conf" || fail "instance 2 has no store of its own"
[ -s "$home/.config/VEZGuidingV2.conf" ] || fail "instance 1 has no store"
# The lock file stays where it is, emptied of the holder's process id.
lock2=$(find "$home" -name vez2.2)
[ -n "$lock2" ] && [ -s "$lock2" ] && fail "instance 2 lock still names its holder"

# A lock file left behind by a crash or a power cut never keeps the program
# from starting: one left empty, one naming a process that runs now (this
# check's shell).
printf 'ServerMode=0\n' >"$home/.config/VEZGuidingV2-instance3.conf"
runs=2
for left in "" "$$"; do
  printf '%s' "$left" >"$home/.local/share/vez2/vez2.3"
  chmod 600 "$home/.local/share/vez2/vez2.3"
  start fourth -i 3
  runs=$((runs + 1))
  wait_for_log $runs
  stop "$fourth"
  [ -s "$home/.local/share/vez2/vez2.3" ] && fail "instance 3 lock still names its holder"
done
echo "instances checked"
