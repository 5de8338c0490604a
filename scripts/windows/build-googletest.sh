#!/usr/bin/env bash
# Cross-builds GoogleTest and GoogleMock for 64-bit Windows from the sources Debian's libgtest-dev
# puts in /usr/src/googletest, into a cache folder keyed by the package's full version (a new Debian
# revision builds anew). A complete cache is reused in
# seconds.
# Usage: build-googletest.sh CACHE-DIR   (prints the installed prefix)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cache=${1:?cache folder}
src=/usr/src/googletest
version=$(dpkg-query -W -f='${Version}' libgtest-dev)
prefix=$cache/googletest-$version-mingw64
if [ -f "$prefix/.complete" ]; then
  echo "$prefix"
  exit 0
fi
[ -f "$src/CMakeLists.txt" ] || { echo "$src is missing: install libgtest-dev" >&2; exit 1; }

work=$cache/work/googletest-$version
rm -rf "$work" "$prefix"
mkdir -p "$work"
# Win32 threads, not winpthread: GoogleTest has its own Windows code for them.
cmake -S "$src" -B "$work" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$here/../../cmake/toolchains/mingw-w64-x86_64.cmake" \
  -DCMAKE_INSTALL_PREFIX="$prefix" -Dgtest_disable_pthreads=ON >"$work/configure.log" 2>&1 ||
  { tail -40 "$work/configure.log" >&2; exit 1; }
cmake --build "$work" >"$work/build.log" 2>&1 || { tail -60 "$work/build.log" >&2; exit 1; }
cmake --install "$work" >"$work/install.log" 2>&1 || { tail -40 "$work/install.log" >&2; exit 1; }
touch "$prefix/.complete"
rm -rf "$work"
echo "$prefix"
