#!/usr/bin/env bash
# Installs what the project needs, builds it and runs every test suite.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/check-include-order.sh --self-test
./scripts/check-include-order.sh
./scripts/install-deps.sh
. scripts/headless-env.sh
./scripts/build.sh build
./scripts/run-ctest.sh build --output-on-failure --timeout 600
./scripts/test-sanitizers.sh
./scripts/run-fuzzers.sh
