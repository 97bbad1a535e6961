#!/usr/bin/env bash
# Builds the benchmarks in Release (with the OpenCV peer) and runs them: the
# windows' and then the headless core's.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh libopencv-dev
cmake --preset bench > /dev/null
cmake --build --preset bench -j"$(nproc)" --target vormwaas_bench vormwaas_render_bench
cd build-bench
bench/vormwaas_bench "$@"
bench/vormwaas_render_bench "$@"
