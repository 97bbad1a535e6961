#!/usr/bin/env bash
# Builds and runs every test twice: a normal build, then one with
# AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
export QT_QPA_PLATFORM=offscreen

run_suite() {  # build-dir, extra cmake options...
  local dir=$1; shift
  cmake -S . -B "$dir" "$@" > /dev/null
  cmake --build "$dir" -j"$(nproc)"
  ctest --test-dir "$dir" --output-on-failure --no-tests=error
}

echo "== normal build"
run_suite build -DVORMWAAS_TESTS=ON -DVORMWAAS_SANITIZE=OFF -DVORMWAAS_BENCHMARKS=ON
echo "== AddressSanitizer + UndefinedBehaviorSanitizer build"
ASAN_OPTIONS=abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_suite build-asan -DVORMWAAS_TESTS=ON -DVORMWAAS_SANITIZE=ON -DVORMWAAS_BENCHMARKS=OFF
