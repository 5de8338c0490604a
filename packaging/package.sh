#!/usr/bin/env bash
# Makes the Debian source package and its binary packages (velmora, libvelmora-crypto2,
# libvelmora-crypto-dev, and their -dbgsym) in BUILD_DIR (default build-deb/), as a distribution
# builds them: installs what is missing (scripts/install-deps.sh packaging), copies the work tree's
# files (those git tracks or would track: no build folder) into BUILD_DIR/velmora-VERSION, and runs
# dpkg-buildpackage there: debian/rules builds with dpkg-buildflags' hardening flags and runs the
# tests (not with DEB_BUILD_OPTIONS=nocheck). Writes SHA256SUMS of the packages beside them.
# Jobs: CMAKE_BUILD_PARALLEL_LEVEL, or every processor.
#   packaging/package.sh [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build-deb}")
"$root/scripts/install-deps.sh" packaging

version=$(sed -n 's/^project(Velmora VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
source=$build/velmora-$version
# Every time stamp in the packages is debian/changelog's date (dpkg-buildpackage's SOURCE_DATE_EPOCH),
# so one commit gives the same bytes wherever and whenever it is built.
rm -rf "$source"
rm -f "$build"/velmora_* "$build"/velmora-dbgsym_* "$build"/libvelmora-crypto* "$build/SHA256SUMS"
mkdir -p "$source"
(cd "$root" && git ls-files -z --cached --others --exclude-standard |
   tar --null --files-from=- --ignore-failed-read -cf -) | tar -C "$source" -xf -

jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
(cd "$source" && dpkg-buildpackage --unsigned-source --unsigned-changes -j"$jobs") >"$build/build.log" 2>&1 ||
  { tail -40 "$build/build.log"; echo "dpkg-buildpackage failed: $build/build.log" >&2; exit 1; }
# The .buildinfo and .changes name the build's time and machine; the rest is the same wherever it is made.
(cd "$build" && sha256sum ./*.deb "velmora_$version.dsc" "velmora_$version.tar.xz" | sed 's| \./| |' >SHA256SUMS)
ls "$build"/*.deb "$build/velmora_$version.dsc"
