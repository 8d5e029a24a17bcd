#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: window tests under a
# virtual display with a window manager, then the headless tests once more
# built with AddressSanitizer and UndefinedBehaviorSanitizer.
# VEZ_SKIP_SANITIZE=1 skips the sanitizer pass.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/build.sh build

jobs=$(nproc)
export NO_AT_BRIDGE=1 GDK_BACKEND=x11 GSETTINGS_BACKEND=memory OPENCV_LOG_LEVEL=ERROR
unset WAYLAND_DISPLAY GTK_MODULES || true

xvfb-run -a -s "-screen 0 1366x768x24 -nolisten tcp" \
  tests/support/with_wm.sh ctest --test-dir build --output-on-failure -j"$jobs"

if [ "${VEZ_SKIP_SANITIZE:-0}" != 1 ]; then
  scripts/build.sh build-asan -DVEZ_SANITIZE=ON -DVEZ_BUILD_BENCH=OFF -DVEZ_HEADLESS_ONLY=ON
  ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build-asan -L headless --output-on-failure -j"$jobs"
fi
