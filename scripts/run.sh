#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program (under a virtual
# display when there is no display). Arguments go to the program.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
# Only the program and what it loads (help book, message catalogs): the tests
# and benchmarks are built by scripts/test.sh and scripts/bench.sh.
VEZ_BUILD_TARGETS=vez2 scripts/build.sh build
if [ -n "${DISPLAY:-}" ]; then
  exec build/vez2 "$@"
else
  echo "No DISPLAY: starting under a virtual display"
  exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" build/vez2 "$@"
fi
