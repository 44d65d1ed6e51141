#!/usr/bin/env bash
# Installs what the project needs, builds it and starts the GIF maker.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
./scripts/build.sh build -DLOOPSMITH_TESTS=OFF -DLOOPSMITH_BENCH=OFF
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run.sh: no display (neither DISPLAY nor WAYLAND_DISPLAY is set): starting the GIF maker under xvfb-run" >&2
  exec xvfb-run -a -s "-screen 0 1280x800x24" ./build/app/loopsmith "$@"
fi
exec ./build/app/loopsmith "$@"
