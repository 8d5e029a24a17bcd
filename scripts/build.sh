#!/usr/bin/env bash
# build.sh [FOLDER] [CMAKE OPTIONS...]: configures (once) and builds with Ninja.
# VEZ_BUILD_TARGETS names the targets to build (default: all of them).
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
shift || true
if [ ! -f "$dir/build.ninja" ]; then
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
fi
if [ -n "${VEZ_BUILD_TARGETS:-}" ]; then
  # shellcheck disable=SC2086
  cmake --build "$dir" --target $VEZ_BUILD_TARGETS
else
  cmake --build "$dir"
fi
