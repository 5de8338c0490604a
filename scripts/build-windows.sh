#!/usr/bin/env bash
# Cross-builds the library, the run-time layer, velmora-cli, both windows and their tests for 64-bit
# Windows with MinGW-w64 into build-windows/, and runs the tests there as Windows programs under Wine,
# the packages' tests included (portable zip and installer, in build-windows/packages/).
# What is built from source (libcrypto, GoogleTest, Qt, NSIS) is cached outside the checkout, keyed by
# the Debian version of its source and its recipe, in $VELMORA_WINDOWS_CACHE (default
# /var/cache/velmora-windows), so a second run is quick. No path of the cache or the checkout is built
# into what ships, and the packages' time stamps are the commit's (SOURCE_DATE_EPOCH): one commit gives
# the same zip and installer wherever, by whomever and whenever it is built, whatever folder the cache
# is in; SHA256SUMS lies beside them, with the source of the commit and Qt's.
# With VELMORA_SIGN_KEY and VELMORA_SIGN_CERT (PEM files; VELMORA_SIGN_PASSWORD_FILE for an encrypted
# key) every exe and DLL that ships, the installer and its uninstaller are signed; without, unsigned.
# VELMORA_JOBS: parallel jobs (default: nproc). VELMORA_SOURCE_URL: the repository, for SOURCE-OFFER.txt.
# Usage: scripts/build-windows.sh [--no-tests]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
run_tests=1
[ "${1:-}" = --no-tests ] && run_tests=0
export VELMORA_JOBS=${VELMORA_JOBS:-$(nproc)}
jobs=$VELMORA_JOBS

scripts/install-deps.sh windows

# One cache for every user who may write it; anyone else names a folder of their own. The folder's
# path does not reach the packages, so every user gets the same bytes.
cache=${VELMORA_WINDOWS_CACHE:-/var/cache/velmora-windows}
if ! mkdir -p "$cache" 2>/dev/null || [ ! -w "$cache" ]; then
  echo "the Windows build cache $cache cannot be written: set VELMORA_WINDOWS_CACHE to a folder of yours," >&2
  echo "for example: VELMORA_WINDOWS_CACHE=\$HOME/.cache/velmora-windows $0 $*" >&2
  exit 1
fi
cache=$(cd "$cache" && pwd)
if [ -n "${VELMORA_SIGN_KEY:-}" ]; then
  [ -f "$VELMORA_SIGN_KEY" ] && [ -f "${VELMORA_SIGN_CERT:-}" ] ||
    { echo "VELMORA_SIGN_KEY and VELMORA_SIGN_CERT must name the key and its certificate chain (PEM)" >&2; exit 1; }
  sign_key=$(realpath "$VELMORA_SIGN_KEY") sign_cert=$(realpath "$VELMORA_SIGN_CERT")
  sign_password=${VELMORA_SIGN_PASSWORD_FILE:+$(realpath "$VELMORA_SIGN_PASSWORD_FILE")}
else
  sign_key= sign_cert= sign_password=
fi
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null) ||
    { echo "not a git checkout: set SOURCE_DATE_EPOCH to the time of the sources" >&2; exit 1; }
fi
export SOURCE_DATE_EPOCH

echo "== libcrypto, GoogleTest, Qt and NSIS for Windows (cache: $cache)"
# One build of the cache at a time: two runs that found a part missing would otherwise both clear and
# fill its work folder, each under the other's feet. A second run waits, then finds the part complete.
exec 9>"$cache/.lock"
flock 9
openssl=$(scripts/windows/build-openssl.sh "$cache")
googletest=$(scripts/windows/build-googletest.sh "$cache")
qt=$(scripts/windows/build-qt.sh "$cache")
nsis=$(scripts/windows/build-nsis.sh "$cache")
exec 9>&-
# Qt's Debian source package (the .dsc and the files it names), shipped beside the packages.
qt_dsc=$(sed -E 's/^qt-[0-9]+:|^qt-//; s/-mingw64-[0-9a-f]+$//' <<<"$(basename "$qt")")
qt_dsc=$cache/sources/qt6-base_$qt_dsc.dsc
[ -f "$qt_dsc" ] || { echo "$qt_dsc is missing: remove $qt to build it anew" >&2; exit 1; }
qt_sources=$qt_dsc
for file in $(sed -n '/^Files:/,/^[^ ]/s/^ [0-9a-f]\{32\} [0-9]* //p' "$qt_dsc"); do
  qt_sources+=";$cache/sources/$file"
done

build=$root/build-windows
bin=$build/bin
# The Linux velmora-cli, for the test that containers cross between the two systems.
echo "== Linux velmora-cli for the interop test (build-windows/linux)"
cmake --preset release -B "$build/linux" -DVELMORA_GUI=OFF -DVELMORA_BENCH=OFF >/dev/null
cmake --build "$build/linux" --target velmora-cli --parallel "$jobs" >/dev/null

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
# The preset holds the build's options; here only where this machine's parts are. When they moved
# (a new Debian version or recipe), CMake forgets what it found in the old ones.
prefixes="$openssl $googletest $qt $nsis"
fresh=()
[ "$(cat "$build/windows-prefixes.txt" 2>/dev/null)" = "$prefixes" ] || fresh=(--fresh)
cmake --preset windows-cross "${fresh[@]}" -B "$build" \
  -DCMAKE_FIND_ROOT_PATH="$openssl;$googletest;$qt" -DCMAKE_PREFIX_PATH="$openssl;$googletest;$qt" \
  -DOPENSSL_ROOT_DIR="$openssl" -DCMAKE_RUNTIME_OUTPUT_DIRECTORY="$bin" \
  -DVELMORA_LIBCRYPTO_DLL="$openssl/bin/libcrypto-3-x64.dll" -DVELMORA_OPENSSL_LICENSE="$openssl/LICENSE.txt" \
  -DVELMORA_QT_PREFIX="$qt" -DVELMORA_LINUX_CLI="$build/linux/cli/velmora-cli" \
  -DCMAKE_CROSSCOMPILING_EMULATOR="${wine_run[0]};${wine_run[1]}" \
  -DVELMORA_NSIS_PREFIX="$nsis" -DVELMORA_QT_SOURCES="$qt_sources" -DVELMORA_SOURCE_URL="${VELMORA_SOURCE_URL:-}" \
  -DVELMORA_SIGN_KEY="$sign_key" -DVELMORA_SIGN_CERT="$sign_cert" -DVELMORA_SIGN_PASSWORD_FILE="$sign_password" \
  >/dev/null
echo "$prefixes" >"$build/windows-prefixes.txt"
cmake --build "$build" --parallel "$jobs"
# The portable zip and the installer, into build-windows/packages/.
cmake --build "$build" --target windows-packages
[ -n "$sign_key" ] && echo "== signed with $sign_key" ||
  echo "== not signed: no VELMORA_SIGN_KEY and VELMORA_SIGN_CERT given"

if [ "$run_tests" -eq 1 ]; then
  echo "== tests under Wine"
  # The preset gives a test that Wine ended before its main() a second run (its description says why).
  CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-$jobs} ctest --preset windows-cross
fi
