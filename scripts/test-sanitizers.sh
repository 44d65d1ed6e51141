#!/usr/bin/env bash
# Builds the thread-heavy suites with AddressSanitizer+UBSan and with
# ThreadSanitizer, and runs them. A suite is "target" or "target:gtest-filter".
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
. "$top/scripts/headless-env.sh"
. "$top/scripts/parallel.sh"

# One line per suite, so that suites can be added independently.
asan_suites=(medialib_sync_tests engine_buffer_tests engine_audio_tests engine_presenter_tests player_tests)
asan_suites+=(converter_object_tests)
asan_suites+=(qbplay_unit_tests qbplay_run_tests)
asan_suites+=(dvd_subpicture_tests)
asan_suites+=(dvd_nav_tests dvd_stream_tests dvd_lpcm_tests)
asan_suites+=(converter_transcode_tests)
asan_suites+=(converter_stage_tests)
asan_suites+=(converter_encode_tests)
asan_suites+=(dvd_engine_tests dvd_format_tests)
asan_suites+=(app_gifroad_tests)
asan_suites+=(converter_global_tests)
asan_suites+=("medialib_decoder_tests:FileDecoderSubtitles.*:*BitmapSubtitles.*:*OverlappingCues.*:*SubtitleChoice.*:*AssScripts.*:AssParser.*:AssCodePage.*:DamagedFiles.DamagedSubtitleSources")
# Pacing checks measure real time, which ThreadSanitizer slows down too much.
tsan_suites=(medialib_sync_tests engine_buffer_tests "engine_presenter_tests:-*FramesAt25Fps*" player_tsan_tests)
tsan_suites+=(converter_object_tests)
tsan_suites+=(qbplay_unit_tests "qbplay_run_tests:PlayerVideo.*:*PlayerSeek*:*PlayedAudio*")
tsan_suites+=("qbplay_run_tests:*PlayerFullScreen*:*FilterChain*:*UnknownFilter*")
tsan_suites+=("converter_transcode_tests:Remux.Stop*:PauseDuringARun.*")
tsan_suites+=("converter_stage_tests:BlockingRead.*:KeyCommands.*")
tsan_suites+=("converter_global_tests:TranscoderMain.Stop*")

have_target() {
  grep -rqs --include=CMakeLists.txt --include='*.cmake' "add_executable($1\b" "$top/tests"
}

# Builds the suites' programs, then runs them as scripts/run-ctest.sh does:
# the CPU-bound ones as many at a time as there are cores, and beside them
# every real-time one (ctest label "realtime"). Each test has the limit
# LOOPSMITH_TEST_TIMEOUT (seconds) under the sanitizers.
run_suites() {
  local dir=$1; shift
  local -n suites=$1; shift
  local targets=() s
  for s in "${suites[@]}"; do have_target "${s%%:*}" && targets+=("${s%%:*}"); done
  cmake -S "$top" -B "$dir" -G Ninja -DLOOPSMITH_BENCH=OFF "$@" >/dev/null
  ninja -C "$dir" "${targets[@]}"
  local realtime
  realtime=" $(ctest --test-dir "$dir" -N -L realtime | sed -n 's/^ *Test *#[0-9]*: //p' | tr '\n' ' ') "
  parallel_lane cpu "$(nproc)"
  parallel_lane realtime "${#suites[@]}"
  for s in "${suites[@]}"; do
    local t=${s%%:*} filter=* lane=cpu
    [[ $s == *:* ]] && filter=${s#*:}
    have_target "$t" || continue
    exe=$(find "$dir/tests" -type f -name "$t" -perm -u+x | head -n 1)
    [ -n "$exe" ] || { echo "missing $t in $dir"; exit 1; }
    [[ $realtime == *" $t "* ]] && lane=realtime
    # Named with its filter: a program may run twice with different tests.
    parallel_add "$lane" "$s ($(basename "$dir"))" "$exe" --gtest_brief=1 --gtest_filter="$filter" ||
      exit 1
  done
  parallel_run "$logs/$(basename "$dir")"
}

logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
export LOOPSMITH_TEST_TIMEOUT=${LOOPSMITH_TEST_TIMEOUT:-600}
ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1} \
UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1} \
  run_suites "$top/build-asan" asan_suites -DLOOPSMITH_ASAN=ON
TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1} \
  run_suites "$top/build-tsan" tsan_suites -DLOOPSMITH_TSAN=ON
