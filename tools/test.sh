#!/usr/bin/env bash
# Builds and checks the Debian packages, fuzzes the script reader for a
# minute, then builds and runs every test twice: a normal build, then one
# with AddressSanitizer and UndefinedBehaviorSanitizer. Between the two, the
# page is built and driven in headless Chromium against the normal build's
# vormwaas-render.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh --web
tools/check-packages.sh
export QT_QPA_PLATFORM=offscreen

run_suite() {  # build-dir, extra cmake options...
  local dir=$1; shift
  cmake -S . -B "$dir" "$@" > /dev/null
  cmake --build "$dir" -j"$(nproc)"
  ctest --test-dir "$dir" --output-on-failure --no-tests=error
}

echo "== the script reader under libFuzzer, one minute, AddressSanitizer"
cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++-15 -DVORMWAAS_FUZZ=ON -DVORMWAAS_SANITIZE=ON \
  -DVORMWAAS_GUI=OFF -DVORMWAAS_TESTS=OFF -DVORMWAAS_BENCHMARKS=OFF -DVORMWAAS_PYTHON=OFF > /dev/null
cmake --build build-fuzz -j"$(nproc)" --target script_fuzzer
corpus=$(mktemp -d)
cp tests/fuzz/corpus/* "$corpus"
build-fuzz/script_fuzzer -max_total_time=60 -print_final_stats=1 "$corpus" 2>&1 | tail -4
rm -rf "$corpus"
echo "== normal build"
run_suite build -DVORMWAAS_TESTS=ON -DVORMWAAS_SANITIZE=OFF -DVORMWAAS_BENCHMARKS=ON -DVORMWAAS_PYTHON=ON
echo "== the page in headless Chromium"
tools/web.sh --build
VORMWAAS_RENDER=build/vormwaas-render VORMWAAS_SITE=build-web/site \
  /usr/bin/python3 -m pytest -q -p no:cacheprovider tests/web
echo "== AddressSanitizer + UndefinedBehaviorSanitizer build"
ASAN_OPTIONS=abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_suite build-asan -DVORMWAAS_TESTS=ON -DVORMWAAS_SANITIZE=ON -DVORMWAAS_BENCHMARKS=OFF -DVORMWAAS_PYTHON=OFF
