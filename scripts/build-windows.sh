#!/usr/bin/env bash
# Cross-builds the library, the run-time layer, velmora-cli, both windows and their tests for 64-bit
# Windows with MinGW-w64 into build-windows/, and runs the tests there as Windows programs under Wine,
# the packages' tests included (portable zip and installer, in build-windows/packages/).
# What is built from source (libcrypto, GoogleTest, Qt) is cached outside the checkout, keyed by
# the Debian version of its source, in $VELMORA_WINDOWS_CACHE (default /var/cache/velmora-windows), so a
# second run is quick. The packages' time stamps are the commit's (SOURCE_DATE_EPOCH): one commit gives
# the same zip wherever and whenever it is built; SHA256SUMS lies beside them.
# Usage: scripts/build-windows.sh [--no-tests]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
run_tests=1
[ "${1:-}" = --no-tests ] && run_tests=0

scripts/install-deps.sh windows

cache=${VELMORA_WINDOWS_CACHE:-/var/cache/velmora-windows}
if ! mkdir -p "$cache" 2>/dev/null || [ ! -w "$cache" ]; then
  cache=${XDG_CACHE_HOME:-$HOME/.cache}/velmora-windows
  mkdir -p "$cache"
fi
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null) ||
    { echo "not a git checkout: set SOURCE_DATE_EPOCH to the time of the sources" >&2; exit 1; }
fi
export SOURCE_DATE_EPOCH

echo "== libcrypto, GoogleTest and Qt for Windows (cache: $cache)"
openssl=$(scripts/windows/build-openssl.sh "$cache")
googletest=$(scripts/windows/build-googletest.sh "$cache")
qt=$(scripts/windows/build-qt.sh "$cache")

build=$root/build-windows
bin=$build/bin
# The Linux velmora-cli, for the test that containers cross between the two systems.
echo "== Linux velmora-cli for the interop test (build-windows/linux)"
cmake --preset release -B "$build/linux" -DVELMORA_GUI=OFF -DVELMORA_BENCH=OFF >/dev/null
cmake --build "$build/linux" --target velmora-cli >/dev/null

# Wine, in a prefix of this build's own: one server for the whole run, stopped on the way out, and
# Wine's own services started now, so that the tests GoogleTest lists at build time start at once.
# The same wrapper runs every test (and lets ctest run by hand start Wine itself).
wine_run=("$root/scripts/windows/wine-run.sh" "$build/wine")
echo "== Wine prefix (build-windows/wine)"
mkdir -p "$build/wine"
WINEPREFIX=$build/wine /usr/lib/wine/wineserver64 -p || true # already running for this prefix
trap 'WINEPREFIX=$build/wine /usr/lib/wine/wineserver64 -k 2>/dev/null || true' EXIT
"${wine_run[@]}" wineboot </dev/null >/dev/null 2>&1
# Every Windows has Tahoma, the file window's font; Wine ships one but lists it to programs only from
# the prefix's font folder.
cp -n /usr/share/wine/fonts/tahoma.ttf /usr/share/wine/fonts/tahomabd.ttf "$build/wine/drive_c/windows/Fonts/"

echo "== build (build-windows/)"
mkdir -p "$bin"
cp "$openssl/bin/libcrypto-3-x64.dll" "$bin/"
# The preset holds the build's options; here only where this machine's parts are.
cmake --preset windows-cross -B "$build" \
  -DCMAKE_FIND_ROOT_PATH="$openssl;$googletest;$qt" -DCMAKE_PREFIX_PATH="$openssl;$googletest;$qt" \
  -DOPENSSL_ROOT_DIR="$openssl" -DCMAKE_RUNTIME_OUTPUT_DIRECTORY="$bin" \
  -DVELMORA_LIBCRYPTO_DLL="$openssl/bin/libcrypto-3-x64.dll" -DVELMORA_OPENSSL_LICENSE="$openssl/LICENSE.txt" \
  -DVELMORA_QT_PREFIX="$qt" -DVELMORA_LINUX_CLI="$build/linux/cli/velmora-cli" \
  -DCMAKE_CROSSCOMPILING_EMULATOR="${wine_run[0]};${wine_run[1]}" >/dev/null
cmake --build "$build"
# The portable zip and the installer, into build-windows/packages/.
cmake --build "$build" --target windows-packages

if [ "$run_tests" -eq 1 ]; then
  echo "== tests under Wine"
  # The preset gives a test that Wine ended before its main() a second run (its description says why).
  CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-$(nproc)} ctest --preset windows-cross
fi
