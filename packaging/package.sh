#!/usr/bin/env bash
# Makes the Debian package velmora_VERSION_amd64.deb in BUILD_DIR (default build-deb/): installs
# what is missing (scripts/install-deps.sh packaging), makes a Release build for /usr (the release
# preset; the tests are built too, not run; no benchmarks), then runs cpack -G DEB and writes
# SHA256SUMS beside the package.
#   packaging/package.sh [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build-deb}")
"$root/scripts/install-deps.sh" packaging

# The hardening flags are the build's own (cmake/Hardening.cmake). The commit's time is every
# time stamp in the package, so one commit gives the same bytes wherever and whenever it is built.
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git -C "$root" log -1 --format=%ct 2>/dev/null) ||
    { echo "not a git checkout: set SOURCE_DATE_EPOCH to the time of the sources" >&2; exit 1; }
fi
export SOURCE_DATE_EPOCH

cd "$root"
cmake --preset release -B "$build" -DCMAKE_INSTALL_PREFIX=/usr -DVELMORA_BENCH=OFF >/dev/null
cmake --build "$build"
(cd "$build" && cpack -G DEB >/dev/null && sha256sum velmora_*_amd64.deb >SHA256SUMS)
ls "$build"/velmora_*_amd64.deb
