#!/usr/bin/env bash
# Builds Vormwaas and starts it. Installs only what the windows need: no
# test tools, no Python module.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh --run-only
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DVORMWAAS_TESTS=OFF -DVORMWAAS_BENCHMARKS=OFF \
  -DVORMWAAS_PYTHON=OFF > /dev/null
cmake --build build-release -j"$(nproc)" --target vormwaas
exec build-release/vormwaas "$@"
