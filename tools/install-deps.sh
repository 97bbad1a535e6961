#!/usr/bin/env bash
# Installs the Debian packages a build needs, only those that are missing.
# Usage: tools/install-deps.sh [--run-only] [--packaging] [--cross] [--web] [--bench] [package ...]
#        (extra packages on top of the base set: the program's and the tests';
#        --run-only takes only what building and running the windows needs;
#        --packaging adds the tools that make and check the Debian packages;
#        --cross adds the ARM64 cross build and qemu-user, see cmake/aarch64-linux-gnu.cmake;
#        --web the compiler of the page and the browsers its tests drive;
#        --bench the peers bench/peers_bench.py measures against)
set -euo pipefail

run=(g++ cmake make qt6-base-dev libgl-dev fonts-liberation2 libpng-dev libtiff-dev libcli11-dev nlohmann-json3-dev
     libgdal-dev libproj-dev)
tests=(libgtest-dev libbenchmark-dev libmpfr-dev
       pybind11-dev python3-dev python3-numpy python3-pytest python3-dask python3-distributed python3-matplotlib
       python3-tifffile python3-mpmath gdal-bin python3-gdal python3-jsonschema python3-zarr python3-skimage python3-pil python3-qgis mypy clang-15 libfuzzer-15-dev
       python3-geopandas python3-affine python3-pyproj python3-shapely python3-xarray
       python3-scipy fonts-dejavu-core python3-fonttools)
packaging=(help2man lintian desktop-file-utils appstream dpkg-dev file)
# The ARM64 libraries come from Debian's arm64 architecture installed beside
# the native one (multiarch). Each must have the same version as its amd64
# twin, so installing them can upgrade amd64 packages (libc6, libpng16-16,
# zlib1g) to the versions the archive has now. libc6:arm64 also gives
# /lib/ld-linux-aarch64.so.1, which lets qemu-aarch64 run the programs without -L.
cross=(g++-aarch64-linux-gnu qemu-user
       libc6:arm64 libstdc++6:arm64 libpng-dev:arm64 libtiff-dev:arm64 libgtest-dev:arm64)
web=(emscripten chromium chromium-driver python3-selenium firefox-esr)
bench=(python3-scipy python3-opencv librsvg2-bin time)
wanted=("${run[@]}" "${tests[@]}")
with_cross=0
while [ $# -gt 0 ]; do
  case "$1" in
    --run-only) wanted=("${run[@]}") ;;
    --packaging) wanted+=("${packaging[@]}") ;;
    --cross) wanted+=("${cross[@]}"); with_cross=1 ;;
    --web) wanted+=("${web[@]}") ;;
    --bench) wanted+=("${bench[@]}") ;;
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
if [ $with_cross -eq 1 ] && ! dpkg --print-foreign-architectures | grep -qx arm64; then
  echo "Adding the arm64 architecture (multiarch)"
  $sudo dpkg --add-architecture arm64
fi
echo "Installing: ${missing[*]}"
$sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
