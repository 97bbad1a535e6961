#!/usr/bin/env bash
# The page's speed: every command natively and in WebAssembly (under node),
# side by side, then the page's first picture in headless Chromium and the
# site's size. Usage: tools/bench-web.sh [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh --web
cmake --preset bench > /dev/null
cmake --build --preset bench -j"$(nproc)" --target vormwaas_panel_bench
tools/web.sh --build > /dev/null
cmake --build build-web -j"$(nproc)" --target vormwaas_panel_bench
echo "== natively"
build-bench/bench/vormwaas_panel_bench "${1:-41}"
echo "== WebAssembly, node $(node --version)"
node --no-experimental-fetch build-web/bench/vormwaas_panel_bench.js "${1:-41}"
echo "== the page in headless Chromium"
/usr/bin/python3 bench/web_page_load.py
