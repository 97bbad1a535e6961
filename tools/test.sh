#!/usr/bin/env bash
# Builds and checks the Debian packages, fuzzes the script, picture, scene
# and map readers for a minute each, then builds and runs every test twice:
# a normal build, then one with AddressSanitizer and
# UndefinedBehaviorSanitizer. After the normal build it builds the core for
# the x86-64 baseline and for ARM64, runs the core tests there (ARM64 under
# qemu-aarch64), renders the scene table on four machines
# (tools/cross-scenes.py), and builds the page and drives it in headless
# Chromium against the normal build's vormwaas-render.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh --cross --web
tools/check-packages.sh

run_suite() {  # preset: configure, build and test through CMakePresets.json
  cmake --preset "$1" > /dev/null
  cmake --build --preset "$1" -j"$(nproc)"
  ctest --preset "$1" -j"$(nproc)"
}

fuzz() {  # target, seed folder[, dictionaries]: a minute under libFuzzer from a copy of the seeds
  local corpus dictionary=()
  corpus=$(mktemp -d)
  cp "$2"/* "$corpus"
  if [ $# -gt 2 ]; then
    cat "${@:3}" > "$corpus.dict"
    dictionary=(-dict="$corpus.dict")
  fi
  build-fuzz/"$1" -max_total_time=60 -print_final_stats=1 "${dictionary[@]}" "$corpus" 2>&1 | tail -4
  rm -rf "$corpus" "$corpus.dict"
}
echo "== the script, picture, scene and map readers under libFuzzer, a minute each, AddressSanitizer"
cmake --preset fuzz > /dev/null
cmake --build --preset fuzz -j"$(nproc)" --target script_fuzzer picture_fuzzer scene_fuzzer map_fuzzer
fuzz script_fuzzer tests/fuzz/corpus
fuzz picture_fuzzer tests/fuzz/pictures
fuzz scene_fuzzer tests/fuzz/scenes tests/fuzz/numbers.dict tests/fuzz/scene.dict
fuzz map_fuzzer tests/fuzz/maps tests/fuzz/numbers.dict tests/fuzz/map.dict
echo "== normal build"
run_suite default

echo "== x86-64 baseline build, scalar rows only (VORMWAAS_PORTABLE)"
run_suite portable
echo "== ARM64 cross build, its core tests under qemu-aarch64"
run_suite arm64
echo "== the scene table: native, x86-64 baseline, Nehalem under qemu, ARM64 under qemu"
# Any difference in a file, a message or an exit status fails the run.
tools/cross-scenes.py \
  --machine native=build/vormwaas-render \
  --machine portable=build-portable/vormwaas-render \
  --machine "nehalem=qemu-x86_64 -cpu Nehalem build/vormwaas-render" \
  --machine "arm64=qemu-aarch64 build-arm64/vormwaas-render"
echo "== the page in headless Chromium"
tools/web.sh --build
VORMWAAS_RENDER=build/vormwaas-render VORMWAAS_SITE=build-web/site \
  /usr/bin/python3 -m pytest -q -p no:cacheprovider tests/web
echo "== AddressSanitizer + UndefinedBehaviorSanitizer build"
run_suite sanitize
