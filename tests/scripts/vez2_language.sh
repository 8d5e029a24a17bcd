#!/usr/bin/env bash
# A stored language whose catalog and system locale are missing: the program
# starts in the default language, numbers keep their decimal point, and the
# help book beside the program is used. A language with a catalog loads it.
source "$(dirname "$0")/../support/script_lib.sh"
conf=$home/.config/VEZGuidingV2.conf
printf 'wxLanguage=301\n' >>"$conf"  # French: no catalog of ours

start first
wait_for_log 1
stop "$first"
log=$(debug_logs | head -n 1)
grep -q 'GetInt("/wxLanguage", 0) returns 301' "$log" || fail "language not read"
grep -q "locale.AddCatalog failed" "$log" || fail "a missing catalog was not noted"
grep -q 'GetDouble("/profile/[0-9]*/DitherScaleFactor", 1.000000) returns 1.000000' "$log" || fail "numbers lost their decimal point"
grep -q "Help file $build/VEZ2GuideHelp.zip loaded=1" "$log" || fail "help book beside the program not used: $(grep 'Help file' "$log")"
grep -q "^geometry=0;800;600;" "$conf" || fail "no clean close"
echo "language fallback checked"

# German has a catalog of ours: it loads.
sed -i 's/^wxLanguage=.*/wxLanguage=373/' "$conf"
start german
wait_for_log 2
grep -q "locale.AddCatalog failed" <(sed -n '/returns 373/,$p' $(debug_logs)) && fail "German catalog not loaded"
stop "$german"
echo "German catalog checked"
