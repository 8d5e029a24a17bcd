#!/usr/bin/env bash
# fuzz.sh [SECONDS] [TARGET...]: builds the fuzz targets with clang's libFuzzer,
# AddressSanitizer and UndefinedBehaviorSanitizer (in build-fuzz) and runs
# each target for SECONDS (default 300), starting from its seed corpus in
# tests/fuzz/corpus/<target>. For a developer to run by hand; CI only replays
# the seed corpus (the fuzz.* tests).
# New inputs go to build-fuzz/corpus/<target>, crashes and the like to
# build-fuzz/findings/<target>; copy an input worth keeping into the seed
# corpus so that every test run replays it.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-300}
shift || true
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for f in tests/fuzz/*_fuzz.cpp; do
    n=$(basename "$f" .cpp)
    targets+=("${n%_fuzz}")
  done
fi
export CC=${CC:-clang-14} CXX=${CXX:-clang++-14}
build_targets=""
for t in "${targets[@]}"; do build_targets+="fuzz_$t "; done
VEZ_BUILD_TARGETS="$build_targets" scripts/build.sh build-fuzz -DVEZ_FUZZ=ON

status=0
for t in "${targets[@]}"; do
  corpus=build-fuzz/corpus/$t findings=build-fuzz/findings/$t
  mkdir -p "$corpus" "$findings"
  echo "== $t: ${seconds} s"
  # -rss_limit_mb and -malloc_limit_mb: a reader that allocates what a damaged
  # header claims is a finding, not a machine brought down.
  if ! ASAN_OPTIONS=detect_leaks=0:allocator_may_return_null=1 UBSAN_OPTIONS=print_stacktrace=1 \
    "build-fuzz/tests/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
    -malloc_limit_mb=1024 -print_final_stats=1 -artifact_prefix="$findings/" \
    "$corpus" "tests/fuzz/corpus/$t"; then
    echo "== $t: findings in $findings"
    status=1
  fi
done
exit $status
