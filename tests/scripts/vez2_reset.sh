#!/usr/bin/env bash
# "-R" erases every setting before the profile is chosen; the program then
# starts as on a first run.
source "$(dirname "$0")/../support/script_lib.sh"
# After the reset its servers listen: an instance whose ports are free.
instance=$(free_instance) || exit 1
conf=$(instance_conf "$instance")
printf 'ServerMode=0\n' >"$conf"

start first -i "$instance"
wait_for_log 1
stop "$first"
sed -i "s/^geometry=.*/geometry=0;900;700;30;40/" "$conf"
printf 'LeftOver=17\n' >>"$conf"

start second -i "$instance" -R
wait_for_log 2
grep -q "Deleting all configuration data" $(debug_logs) || fail "no reset in the debug log"
grep -q "Status Line 0: Server started" $(debug_logs) || fail "the reset server mode did not start the server"
stop "$second"
grep -q "^LeftOver=" "$conf" && fail "a setting survived the reset"
geometry=$(conf_value "$conf" geometry)
[[ $geometry =~ ^0\;800\;600\; ]] || fail "geometry after a reset: '$geometry'"
grep -q "^name=My Equipment" "$conf" || fail "no start-up profile after the reset"
echo "reset checked"
