#!/usr/bin/env bash
# Builds the thread-heavy suites with AddressSanitizer+UBSan and with
# ThreadSanitizer, and runs them.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
. "$top/scripts/headless-env.sh"
targets=(medialib_sync_tests)
[ -f "$top/tests/medialib/engine.cmake" ] && targets+=(medialib_engine_tests)

run_suite() {
  local dir=$1; shift
  cmake -S "$top" -B "$dir" -G Ninja -DLOOPSMITH_BENCH=OFF "$@" >/dev/null
  ninja -C "$dir" "${targets[@]}"
  for t in "${targets[@]}"; do
    exe=$(find "$dir/tests" -type f -name "$t" -perm -u+x | head -n 1)
    [ -n "$exe" ] || { echo "missing $t in $dir"; exit 1; }
    "$exe" --gtest_brief=1
  done
}

ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1} \
UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1} \
  run_suite "$top/build-asan" -DLOOPSMITH_ASAN=ON
TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1} \
  run_suite "$top/build-tsan" -DLOOPSMITH_TSAN=ON
