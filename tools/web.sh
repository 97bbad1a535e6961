#!/usr/bin/env bash
# Builds the page (the panel model in WebAssembly, through Debian's
# emscripten) into build-web/site and serves it on this machine only.
# Usage: tools/web.sh [PORT]      serve on 127.0.0.1:PORT (8322 unless given)
#        tools/web.sh --build     build only
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh emscripten
# Debian's emcc runs node helpers that the installed node finds only here.
export NODE_PATH=/usr/share/nodejs
emcmake cmake --preset web > /dev/null
cmake --build --preset web -j"$(nproc)"
[ "${1:-}" = --build ] && exit 0
port=${1:-8322}
echo "Vormwaas in a browser: http://127.0.0.1:$port/  (Ctrl+C stops the server)"
exec /usr/bin/python3 -m http.server "$port" --bind 127.0.0.1 --directory build-web/site
