#!/usr/bin/env bash
# The program starts with its window in a fresh home and ends cleanly on SIGTERM.
set -u
build=$1
home=$(mktemp -d /tmp/vez-test-XXXXXX)
trap 'rm -rf "$home"' EXIT
export HOME=$home XDG_CONFIG_HOME=$home/.config XDG_DATA_HOME=$home/.local/share
export NO_AT_BRIDGE=1 GDK_BACKEND=x11 GSETTINGS_BACKEND=memory
# No servers: the server tests listen on the ports of low instance numbers.
mkdir -p "$home/.config"
printf 'ServerMode=0\n' >"$home/.config/VEZGuidingV2.conf"
"$build/vez2" >"$home/out.txt" 2>&1 &
pid=$!
log=""
for _ in $(seq 1 100); do
  log=$(ls "$home"/VEZ2/VEZ2_DebugLog_*.txt "$home"/Documents/VEZ2/VEZ2_DebugLog_*.txt 2>/dev/null | head -n 1)
  [ -n "$log" ] && grep -q "begins execution" "$log" && break
  sleep 0.1
done
[ -n "$log" ] || { echo "no debug log"; cat "$home/out.txt"; kill -9 $pid; exit 1; }
sleep 0.5
kill -0 $pid || { echo "program ended early"; cat "$home/out.txt"; exit 1; }
kill -TERM $pid
wait $pid
rc=$?
[ $rc -eq 0 ] || { echo "exit code $rc"; cat "$home/out.txt"; exit 1; }
grep -q "VEZ2 exiting" "$log" || { echo "no clean exit in the debug log"; exit 1; }
grep -v "worker thread" "$log" | grep -q "CoInitializeEx returns 0$" || { echo "no COM start-up line"; exit 1; }
grep -q "worker thread CoInitializeEx returns 0$" "$log" || { echo "no worker COM start-up line"; exit 1; }
[ -s "$home/.config/VEZGuidingV2.conf" ] || { echo "no configuration store"; exit 1; }
echo "started and ended cleanly"
