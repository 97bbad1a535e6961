#!/usr/bin/env bash
# Builds Vormwaas and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DVORMWAAS_TESTS=OFF -DVORMWAAS_BENCHMARKS=OFF > /dev/null
cmake --build build-release -j"$(nproc)" --target vormwaas
exec build-release/vormwaas "$@"
