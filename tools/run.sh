#!/usr/bin/env bash
# Builds Vormwaas and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DVORMWAAS_TESTS=OFF -DVORMWAAS_BENCHMARKS=OFF > /dev/null
cmake --build build -j"$(nproc)" --target vormwaas
exec build/vormwaas "$@"
