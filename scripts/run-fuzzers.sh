#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (ASan+UBSan) and runs each for a
# bounded time on a copy of its seed corpus: scripts/run-fuzzers.sh [seconds]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-${FUZZ_SECONDS:-20}}
dir="$top/build-fuzz"
CC=clang CXX=clang++ cmake -S "$top" -B "$dir" -G Ninja -DLOOPSMITH_FUZZ=ON >/dev/null
ninja -C "$dir"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$top/scripts/parallel.sh"
# One target per core at a time: each still has a core for its whole time.
parallel_lane cpu "$(nproc)"
found=0
for exe in $(find "$dir/tests/fuzz" -maxdepth 1 -type f -perm -u+x | sort); do
  name=$(basename "$exe")
  found=1
  mkdir -p "$work/$name"
  [ -d "$top/tests/fuzz/corpus/$name" ] && cp -r "$top/tests/fuzz/corpus/$name/." "$work/$name/"
  echo "== fuzz $name (${seconds}s)"
  parallel_add cpu "fuzz $name" env ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$exe" -max_total_time="$seconds" -rss_limit_mb=2048 -print_final_stats=0 \
    -artifact_prefix="$work/$name-" "$work/$name"
done
[ "$found" = 1 ] || { echo "no fuzz targets"; exit 0; }
PARALLEL_PASS_TAIL=2 PARALLEL_FAIL_TAIL=60 parallel_run "$work/logs"
