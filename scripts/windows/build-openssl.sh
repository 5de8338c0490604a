#!/usr/bin/env bash
# Cross-builds OpenSSL 3's libcrypto for 64-bit Windows from Debian's openssl source, into a cache
# folder keyed by version: bin/libcrypto-3-x64.dll, its import library and the headers. A complete
# cache is reused in seconds.
# Usage: build-openssl.sh CACHE-DIR   (prints the installed prefix)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cache=${1:?cache folder}
jobs=$(nproc)

# The version is the newest upstream tarball Debian offers; look for a finished build of it first.
existing=$(ls -1d "$cache"/openssl-*-mingw64 2>/dev/null | sort -Vr | head -1 || true)
if [ -n "$existing" ] && [ -f "$existing/.complete" ]; then
  echo "$existing"
  exit 0
fi

tarball=$("$here/fetch-debian-source.sh" openssl "$cache/sources")
version=$(basename "$tarball" | sed -n 's/^openssl_\([0-9][0-9.]*\)\.orig\.tar\..*$/\1/p')
[ -n "$version" ] || { echo "cannot tell the version of $tarball" >&2; exit 1; }
prefix=$cache/openssl-$version-mingw64
work=$cache/work/openssl-$version
rm -rf "$work" "$prefix"
mkdir -p "$work"
tar -C "$work" -xf "$tarball"
src=$(find "$work" -mindepth 1 -maxdepth 1 -type d | head -1)

cd "$src"
# Only the libraries are built: the programs load libcrypto at run time and need nothing else.
./Configure mingw64 --cross-compile-prefix=x86_64-w64-mingw32- --prefix="$prefix" --libdir=lib \
  no-tests shared >"$work/configure.log" 2>&1 || { tail -40 "$work/configure.log" >&2; exit 1; }
make -j"$jobs" build_libs >"$work/build.log" 2>&1 || { tail -60 "$work/build.log" >&2; exit 1; }
make install_dev >"$work/install.log" 2>&1 || { tail -40 "$work/install.log" >&2; exit 1; }
[ -f "$prefix/bin/libcrypto-3-x64.dll" ] || { echo "libcrypto-3-x64.dll was not built" >&2; exit 1; }
cp LICENSE.txt "$prefix/LICENSE.txt"
touch "$prefix/.complete"
rm -rf "$work"
echo "$prefix"
