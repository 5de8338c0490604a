#!/usr/bin/env bash
# Makes the Debian package velmora_VERSION_amd64.deb in BUILD_DIR (default build-deb/): installs
# what is missing (scripts/install-deps.sh packaging), makes a Release build for /usr with Debian's
# hardening flags (the tests are built too, not run; no benchmarks), then runs cpack -G DEB.
#   packaging/package.sh [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-deb}
"$root/scripts/install-deps.sh" packaging

# dpkg-buildflags gives what Debian's own packages are built with (fortify, stack protector, RELRO,
# bind-now); CMake reads CXXFLAGS and LDFLAGS from the environment on the first configure.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
CXXFLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
LDFLAGS="$(dpkg-buildflags --get LDFLAGS)"
export CXXFLAGS LDFLAGS

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
    -DVELMORA_BENCH=OFF >/dev/null
cmake --build "$build"
(cd "$build" && cpack -G DEB >/dev/null)
ls "$build"/velmora_*_amd64.deb
