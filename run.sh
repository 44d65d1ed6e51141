#!/usr/bin/env bash
# Installs what the project needs, builds it and starts the GIF maker.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
./scripts/build.sh build -DLOOPSMITH_TESTS=OFF -DLOOPSMITH_BENCH=OFF
exec ./build/quillbox-banner "$@"
