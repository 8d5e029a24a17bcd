#!/usr/bin/env bash
# A first run opens 800 x 600 and keeps "/geometry" after a clean close; a
# restart restores it. The debug log names the program's and the libraries'
# versions first.
source "$(dirname "$0")/../support/script_lib.sh"
conf=$home/.config/VEZGuidingV2.conf

start first
wait_for_log 1
sleep 0.3
stop "$first"
geometry=$(conf_value "$conf" geometry)
[[ $geometry =~ ^0\;800\;600\;-?[0-9]+\;-?[0-9]+$ ]] || fail "geometry after a first run: '$geometry'"
grep -q "^perspective=layout2|name=MainToolBar" "$conf" || fail "no perspective stored"

log=$(debug_logs | head -n 1)
head -n 1 "$log" | grep -q "VEZ2 version [0-9.]* begins execution with:$" || fail "first line: $(head -n 1 "$log")"
sed -n 2p "$log" | grep -q "   wxWidgets 3\.2\.[0-9]*$" || fail "no wxWidgets version"
sed -n 3p "$log" | grep -q "   cfitsio 4\.[0-9]*\.[0-9]*$" || fail "no cfitsio version"
sed -n 4p "$log" | grep -q "   opencv 4\.[0-9]*\.[0-9]*$" || fail "no OpenCV version"
grep -q "VEZ2 exiting" "$log" || fail "no clean exit"

# A restart restores the stored size.
sed -i "s/^geometry=.*/geometry=0;900;700;30;40/" "$conf"
start second
wait_for_log 2
sleep 0.3
stop "$second"
geometry=$(conf_value "$conf" geometry)
[[ $geometry =~ ^0\;900\;700\; ]] || fail "geometry after a restart: '$geometry'"
echo "geometry checked: $geometry"
