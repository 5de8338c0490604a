#!/usr/bin/env bash
# Installs a build into a temporary prefix and checks it as a developer would use it: the files are
# exactly the expected ones, the example finds the library there through CMake (shared and static)
# and through pkg-config, and each build of it round-trips a file.
#   packaging/check-prefix.sh BUILD_DIR
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
prefix=$scratch/prefix

cmake --install "$build" --prefix "$prefix" >/dev/null
# The databases the install made of the MIME type and the desktop entries are not installed files:
# they are checked for what they say, below.
(cd "$prefix" && find . \( -type f -o -type l \) | sed 's|^\./||' |
    grep -Ev '^share/mime/[^/]+$|^share/mime/application/|^share/applications/mimeinfo\.cache$' | sed -E 's#^lib(/[a-z0-9_]+-linux-gnu)?/#LIBDIR/#; s#VelmoraTargets-[a-z]+\.cmake#VelmoraTargets-CONFIG.cmake#' | LC_ALL=C sort) \
    >"$scratch/installed"
if ! diff -u <(grep -v '^#' "$root/packaging/tests/installed-files.txt") "$scratch/installed"; then
    echo "FAIL: the installed files differ from packaging/tests/installed-files.txt" >&2
    exit 1
fi
echo "ok: $(wc -l <"$scratch/installed") files installed, as listed"

# Registered in the prefix: a container's extension is the MIME type, which the file window opens.
grep -qx 'application/x-velmora=org.velmora.Velmora.desktop;' "$prefix/share/applications/mimeinfo.cache" ||
    { echo "FAIL: the prefix's desktop database does not give containers to Velmora" >&2; exit 1; }
grep -q ':application/x-velmora:\*\.velmora$' "$prefix/share/mime/globs2" ||
    { echo "FAIL: the prefix's MIME database has no *.velmora" >&2; exit 1; }
echo "ok: the MIME type and the desktop entry are registered in the prefix"

head -c 300000 /dev/urandom >"$scratch/plain"
for kind in shared static; do
    static=OFF
    [ $kind = static ] && static=ON
    cmake -S "$root/examples" -B "$scratch/example-$kind" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
        -DUSE_STATIC_LIBRARY=$static >/dev/null
    cmake --build "$scratch/example-$kind" >/dev/null
    linked=$(ldd "$scratch/example-$kind/encrypt-file" | grep -c libvelmora-crypto || true)
    [ $kind = shared ] && [ "$linked" -ne 1 ] && { echo "FAIL: the shared example does not use the .so" >&2; exit 1; }
    [ $kind = static ] && [ "$linked" -ne 0 ] && { echo "FAIL: the static example uses the .so" >&2; exit 1; }
    printf 'pw\n' | "$scratch/example-$kind/encrypt-file" "$scratch/plain" 2>/dev/null
done
pcdir=$(dirname "$(find "$prefix" -name velmora-crypto.pc)")
[ "$(PKG_CONFIG_PATH=$pcdir pkg-config --modversion velmora-crypto)" = "$(sed -n 's/^velmora-cli //p' <("$prefix/bin/velmora-cli" --version))" ] ||
    { echo "FAIL: pkg-config and velmora-cli disagree on the version" >&2; exit 1; }
# shellcheck disable=SC2046
g++ -std=c++20 -Wall -Wextra -Werror "$root/examples/encrypt-file.cpp" -o "$scratch/pc-example" \
    $(PKG_CONFIG_PATH=$pcdir pkg-config --cflags --libs velmora-crypto) -Wl,-rpath,"$pcdir/.."
printf 'pw\n' | "$scratch/pc-example" "$scratch/plain" 2>/dev/null
echo "ok: the example builds against the prefix with CMake (shared, static) and pkg-config, and runs"
