#!/usr/bin/env bash
# Installs the Debian packages a build needs, only those that are missing.
# Usage: tools/install-deps.sh [--packaging] [--web] [package ...]   (extra packages on top of the base set;
#        --packaging adds the tools that make and check the Debian packages,
#        --web the compiler of the page and the browsers its tests drive)
set -euo pipefail

base=(g++ cmake make qt6-base-dev libgl-dev libgtest-dev libbenchmark-dev fonts-liberation2
      libpng-dev libtiff-dev libcli11-dev
      pybind11-dev python3-dev python3-numpy python3-pytest python3-dask python3-distributed python3-matplotlib
      python3-tifffile mypy clang-15 libfuzzer-15-dev)
packaging=(help2man lintian desktop-file-utils appstream dpkg-dev file)
web=(emscripten chromium chromium-driver python3-selenium firefox-esr)
wanted=("${base[@]}")
while [ $# -gt 0 ]; do
  case "$1" in
    --packaging) wanted+=("${packaging[@]}") ;;
    --web) wanted+=("${web[@]}") ;;
    *) break ;;
  esac
  shift
done
wanted+=("$@")

missing=()
for pkg in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
