#!/usr/bin/env bash
# Cross-builds GoogleTest and GoogleMock for 64-bit Windows from the sources Debian's libgtest-dev
# puts in /usr/src/googletest, into a cache folder keyed by the package's full version and a digest
# of this recipe (this script and the toolchain file it compiles with): a new Debian revision or a
# changed recipe builds anew. A complete cache is reused in seconds. The sources and the build folder
# are compiled in under fixed names (-ffile-prefix-map: __FILE__ in GoogleTest's checks), so the
# libraries, and the tests linked with them, do not depend on where the cache is.
# Usage: build-googletest.sh CACHE-DIR   (prints the installed prefix; VELMORA_JOBS: parallel jobs)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cache=${1:?cache folder}
jobs=${VELMORA_JOBS:-$(nproc)}
toolchain=$here/../../cmake/toolchains/mingw-w64-x86_64.cmake
src=/usr/src/googletest
version=$(dpkg-query -W -f='${Version}' libgtest-dev)
recipe=$(cat "$here/build-googletest.sh" "$toolchain" | sha256sum | cut -c1-12)
prefix=$cache/googletest-$version-mingw64-$recipe
if [ -f "$prefix/.complete" ]; then
  echo "$prefix"
  exit 0
fi
[ -f "$src/CMakeLists.txt" ] || { echo "$src is missing: install libgtest-dev" >&2; exit 1; }

# Any time built in is the package's own, its Debian changelog's latest entry, so what is cached
# depends on its key alone, not on the commit that happened to build it.
SOURCE_DATE_EPOCH=$(zcat /usr/share/doc/libgtest-dev/changelog.Debian.gz | dpkg-parsechangelog -l - -STimestamp)
export SOURCE_DATE_EPOCH
work=$cache/work/googletest-$version
rm -rf "$work" "$prefix"
mkdir -p "$work"
# Win32 threads, not winpthread: GoogleTest has its own Windows code for them.
cmake -S "$src" -B "$work" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_CXX_FLAGS="-ffile-prefix-map=$src=googletest -ffile-prefix-map=$work=googletest-build" \
  -DCMAKE_INSTALL_PREFIX="$prefix" -Dgtest_disable_pthreads=ON >"$work/configure.log" 2>&1 ||
  { tail -40 "$work/configure.log" >&2; exit 1; }
cmake --build "$work" --parallel "$jobs" >"$work/build.log" 2>&1 || { tail -60 "$work/build.log" >&2; exit 1; }
cmake --install "$work" >"$work/install.log" 2>&1 || { tail -40 "$work/install.log" >&2; exit 1; }
"$here/check-build-paths.sh" "$prefix" "$cache" "$here/../.."
touch "$prefix/.complete"
rm -rf "$work"
echo "$prefix"
