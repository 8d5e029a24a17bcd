#!/usr/bin/env bash
# scripts/run.sh builds the program and what it loads, not the tests and
# benchmarks: run with stand-ins for the package check, CMake and the virtual
# display, it asks CMake for the program alone; and the program's target in
# the real build pulls in the help book and the message catalogs and no test.
source "$(dirname "$0")/../support/script_lib.sh"
src=$2

repo=$home/repo
mkdir -p "$repo/scripts" "$home/bin"
cp "$src/scripts/run.sh" "$src/scripts/build.sh" "$repo/scripts/"
printf '#!/bin/sh\nexit 0\n' >"$repo/scripts/deps.sh"
cat >"$home/bin/cmake" <<STUB
#!/bin/sh
echo "\$*" >>"$home/cmake.log"
case " \$* " in *" -S "*) mkdir -p "$repo/build" && : >"$repo/build/build.ninja" ;; esac
STUB
cat >"$home/bin/xvfb-run" <<STUB
#!/bin/sh
echo "\$*" >>"$home/xvfb.log"
STUB
chmod +x "$repo/scripts/deps.sh" "$home/bin/cmake" "$home/bin/xvfb-run"
(unset DISPLAY; PATH=$home/bin:$PATH bash "$repo/scripts/run.sh" -i 3) >"$home/run.txt" 2>&1 ||
  fail "run.sh failed: $(cat "$home/run.txt")"
grep -q -- "-S \. -B build" "$home/cmake.log" || fail "not configured: $(cat "$home/cmake.log")"
builds=$(grep -- "--build" "$home/cmake.log")
[ "$builds" = "--build build --target vez2" ] || fail "run.sh builds more than the program: '$builds'"
grep -q "build/vez2 -i 3$" "$home/xvfb.log" || fail "program not started: $(cat "$home/xvfb.log")"

# The program's target in this build.
if [ -f "$build/build.ninja" ]; then
  # Every file the target is built from, through all it depends on.
  inputs=$(ninja -C "$build" -t inputs vez2)
  grep -q "/help/index.html$" <<<"$inputs" || fail "vez2 does not build the help book"
  grep -q "/locale/de.po$" <<<"$inputs" || fail "vez2 does not build the message catalogs"
  grep -E "/(tests|bench)/" <<<"$inputs" && fail "vez2 builds a test or a benchmark"
fi
echo "run.sh builds the program alone"
