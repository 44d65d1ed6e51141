#!/usr/bin/env bash
# Runs a build folder's tests with ctest: as many CPU-bound test programs at a
# time as there are cores, and beside them every real-time one (label
# "realtime"), which mostly waits: scripts/run-ctest.sh [build-dir] [ctest options...]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-build}
shift || true
case "$dir" in /*) ;; *) dir="$top/$dir" ;; esac
cores=$(nproc)
spec=$(mktemp)
trap 'rm -f "$spec"' EXIT
slots=$(for ((i = 0; i < cores; i++)); do printf ',{"id":"%d","slots":1}' "$i"; done)
slots=${slots#,}
printf '{"version":{"major":1,"minor":0},"local":[{"cores":[%s]}]}\n' "$slots" >"$spec"
realtime=$(ctest --test-dir "$dir" -N -L realtime | grep -c '^ *Test *#' || true)
ctest --test-dir "$dir" --resource-spec-file "$spec" -j"$((cores + realtime))" "$@"
