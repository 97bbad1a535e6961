#!/usr/bin/env bash
# Retakes the screenshots in docs/ on a virtual display with a window manager.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh xvfb xauth openbox
cmake --preset screenshots > /dev/null
cmake --build --preset screenshots -j"$(nproc)" --target vormwaas_screenshots
xvfb-run -a -s "-screen 0 1280x1024x24" bash -c \
  'openbox & sleep 1; build-shots/tools/screenshots/vormwaas_screenshots docs; kill %1'
