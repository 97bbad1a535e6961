#!/usr/bin/env bash
# Builds the Debian packages in a release build (the preset "package",
# folder build-package) and checks them as a user's system would see them:
# lintian without errors, the desktop entry and the AppStream metainfo valid,
# and each package unpacked on its own runs its program or imports its module.
# Exits non-zero on the first failure.
set -euo pipefail
umask 022  # the folders in the packages are made with it
cd "$(dirname "$0")/.."
tools/install-deps.sh --packaging
start=$SECONDS

fail() { echo "check-packages: $*" >&2; exit 1; }

echo "== Debian packages: release build"
cmake --preset package > /dev/null
cmake --build --preset package -j"$(nproc)"
out=$PWD/build-package/packages
rm -rf "$out"
cpack --config build-package/CPackConfig.cmake -G DEB -B "$out" > /dev/null

version=$(sed -n 's/^project(Vormwaas VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
expected=(vormwaas vormwaas-render)
if grep -q '^VORMWAAS_PYTHON:BOOL=ON' build-package/CMakeCache.txt; then
  expected+=(python3-vormwaas)
else
  echo "(this build has no Python module, so no python3-vormwaas)"
fi
debs=()
for package in "${expected[@]}"; do
  deb=$(compgen -G "$out/${package}_${version}_*.deb") || fail "no package $package $version in $out"
  debs+=("$deb")
done
[ "$(compgen -G "$out/*.deb" | wc -l)" -eq ${#debs[@]} ] || fail "unexpected packages: $(ls "$out"/*.deb)"

echo "== lintian"
lintian --fail-on error "${debs[@]}" || fail "lintian found errors"

roots=$(mktemp -d)
trap 'rm -rf "$roots"' EXIT
for deb in "${debs[@]}"; do
  package=$(dpkg-deb -f "$deb" Package)
  root=$roots/$package
  dpkg-deb -x "$deb" "$root"
  echo "== $package: $(dpkg-deb -f "$deb" Version), depends on $(dpkg-deb -f "$deb" Depends)"
  if [ "$package" = python3-vormwaas ]; then
    dpkg-deb -f "$deb" Depends | grep -q python3-affine || fail "$package does not depend on python3-affine"
  fi
  # Maps read and write through GDAL and check CRSs with PROJ.
  if [ "$package" = vormwaas-render ] && grep -q '^VORMWAAS_MAPS:BOOL=ON' build-package/CMakeCache.txt; then
    for library in libgdal libproj; do
      dpkg-deb -f "$deb" Depends | grep -q "$library" || fail "$package does not depend on $library"
    done
  fi
  doc=$root/usr/share/doc/$package
  [ -s "$doc/copyright" ] || fail "$package: no copyright file"
  zcat "$doc/changelog.gz" | head -1 | grep -q "^$package ($version) " || fail "$package: changelog is not at $version"
  for program in "$root"/usr/bin/*; do
    [ -e "$program" ] || continue
    name=$(basename "$program")
    # Run as on a machine without a desktop: --version needs no display.
    said=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" --version)
    [ "$said" = "$name $version" ] || fail "$name --version said '$said'"
    gzip -t "$root/usr/share/man/man1/$name.1.gz" || fail "$name: no man page"
    echo "$said, man page $name.1"
  done
  for entry in "$root"/usr/share/applications/*.desktop; do
    [ -e "$entry" ] || continue
    desktop-file-validate "$entry" || fail "$entry is not a valid desktop entry"
    echo "desktop entry $(basename "$entry") valid"
  done
  for metainfo in "$root"/usr/share/metainfo/*.xml; do
    [ -e "$metainfo" ] || continue
    appstreamcli validate --no-net "$metainfo" || fail "$metainfo does not validate"
    grep -q "<release version=\"$version\"" "$metainfo" || fail "$metainfo: no release $version"
  done
  # Every picture the documentation shows is in the package beside it.
  while IFS= read -r page; do
    for picture in $(grep -o '](\([^)]*\.png\))' "$page" | sed 's/^](\(.*\))$/\1/'); do
      [ -f "$(dirname "$page")/$picture" ] || fail "$page shows $picture, which is not installed"
    done
  done < <(find "$root/usr/share/doc" -name '*.md')
  if [ -d "$root/usr/lib/python3/dist-packages/vormwaas" ]; then
    site=$root/usr/lib/python3/dist-packages
    said=$(PYTHONPATH=$site /usr/bin/python3 -c 'import vormwaas; print(vormwaas.__version__, vormwaas.__file__)')
    [ "$said" = "$version $site/vormwaas/__init__.py" ] || fail "import vormwaas said '$said'"
    echo "import vormwaas: ${said%% *}"
  fi
done
echo "== Debian packages built and checked in $((SECONDS - start)) s"
