#!/usr/bin/env bash
# Command lines the program refuses: instance numbers outside 1..61136 and
# unknown options end with the usage text, before any store or window.
source "$(dirname "$0")/../support/script_lib.sh"

for args in "-i 0" "-i 70000" "-i 61137" "-i -3" "-i abc" "--bogus"; do
  # shellcheck disable=SC2086
  timeout 20 "$build/vez2" $args >"$home/out.txt" 2>&1
  rc=$?
  [ $rc -ne 0 ] && [ $rc -ne 124 ] || fail "'$args' gave exit code $rc"
  grep -q "Usage" "$home/out.txt" || fail "'$args' printed no usage: $(cat "$home/out.txt")"
  grep -q "ConfigVersion" "$home/.config/VEZGuidingV2.conf" && fail "'$args' opened the store"
done
grep -q "Invalid instance number" <(timeout 20 "$build/vez2" -i 70000 2>&1) || fail "no reason given for -i 70000"
echo "usage errors checked"
