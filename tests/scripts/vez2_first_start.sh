#!/usr/bin/env bash
# A first start from a fresh home opens the new-profile wizard on its
# introduction page (checked by window title and a screenshot); closing the
# program with the wizard open creates no profile.
source "$(dirname "$0")/../support/script_lib.sh"

start prog
wait_for_log 1
shown=0
for _ in $(seq 1 100); do
  if python3 "$support/xtool.py" title "New Profile Wizard - Introduction"; then shown=1; break; fi
  sleep 0.1
done
[ $shown -eq 1 ] || fail "no wizard introduction window"
sleep 0.5
mkdir -p "$build/screenshots"
shot="$build/screenshots/first_start_wizard.png"
python3 "$support/xtool.py" shot "$shot" || fail "no screenshot"
[ "$(stat -c %s "$shot")" -gt 5000 ] || fail "empty screenshot"
stop "$prog"
log=$(debug_logs | tail -n 1)
grep -q "VEZ2 exiting" "$log" || fail "no clean exit in the debug log"
grep -q "Profile Wiz:" "$log" && fail "the wizard created a profile"
[ "$(grep -c '^name=' "$home/.config/VEZGuidingV2.conf")" -eq 1 ] || fail "more than the default profile"
echo "first start shows the wizard"
