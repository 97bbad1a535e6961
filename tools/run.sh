#!/usr/bin/env bash
# Builds Vormwaas and starts it. Installs only what the windows need: no
# test tools, no Python module.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh --run-only
cmake --preset run > /dev/null
cmake --build --preset run -j"$(nproc)" --target vormwaas
exec build-release/vormwaas "$@"
