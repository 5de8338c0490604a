#!/usr/bin/env bash
# Cross-builds OpenSSL 3's libcrypto for 64-bit Windows from Debian's openssl source package (its
# patches applied), into a cache folder keyed by the package's full version, so a new Debian revision
# (a security fix) builds anew: bin/libcrypto-3-x64.dll, its import library, the headers and the
# licence. The key also holds a digest of this recipe (this script), so a build made by an older
# recipe is never taken for one of this. A complete cache is reused in seconds. Without network, the
# newest complete build of this recipe is used.
# The DLL is the same bytes wherever the cache is: OpenSSL builds in its source folder and names its
# sources relative to it (__FILE__ is crypto/err/err.c), so no path of the cache is compiled in, and
# the build fails if one is. -ffile-prefix-map is not needed, and would do harm: OpenSSL keeps its
# compile flags in the library (OpenSSL_version(OPENSSL_CFLAGS)), which would then hold the path.
# Usage: build-openssl.sh CACHE-DIR   (prints the installed prefix; VELMORA_JOBS: parallel jobs, default nproc)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cache=${1:?cache folder}
jobs=${VELMORA_JOBS:-$(nproc)}
recipe=$(sha256sum <"$here/build-openssl.sh" | cut -c1-12)

if ! version=$("$here/fetch-debian-source.sh" --newest openssl); then
  existing=$(ls -1d "$cache"/openssl-*-mingw64-"$recipe" 2>/dev/null | sort -Vr | head -1 || true)
  [ -n "$existing" ] && [ -f "$existing/.complete" ] || { echo "no openssl source and no build of it" >&2; exit 1; }
  echo "the newest openssl source could not be learnt: using $existing" >&2
  echo "$existing"
  exit 0
fi
prefix=$cache/openssl-$version-mingw64-$recipe
if [ -f "$prefix/.complete" ]; then
  echo "$prefix"
  exit 0
fi

work=$cache/work/openssl-$version
rm -rf "$work" "$prefix"
src=$("$here/fetch-debian-source.sh" openssl "$version" "$cache/sources" "$work")

cd "$src"
# The times built in (a PE header's, OpenSSL's "built on") are the source's own, its Debian changelog's
# latest entry, so what is cached depends on its key alone, not on the commit that happened to build it.
SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -l debian/changelog -STimestamp)
export SOURCE_DATE_EPOCH
# The folders libcrypto would read a configuration from and load engines and providers from are
# compiled in: all three under "C:\Program Files\OpenSSL", which only an administrator can create (a
# path without a drive, like the cache's, means that path on the current drive, where any user may
# create it; OpenSSL takes a drive-letter --openssldir for relative when configured on Linux, so it is
# given relative to the prefix). The library tells libcrypto to read no configuration at all;
# these are the second wall. The build is installed under that prefix into a staging folder and
# moved into the cache.
./Configure mingw64 --cross-compile-prefix=x86_64-w64-mingw32- --prefix="C:/Program Files/OpenSSL" \
  --openssldir=ssl --libdir=lib no-tests shared \
  >"$work/configure.log" 2>&1 || { tail -40 "$work/configure.log" >&2; exit 1; }
# Only the libraries are built: the programs load libcrypto at run time and need nothing else.
make -j"$jobs" build_libs >"$work/build.log" 2>&1 || { tail -60 "$work/build.log" >&2; exit 1; }
make install_dev DESTDIR="$work/stage/" >"$work/install.log" 2>&1 || { tail -40 "$work/install.log" >&2; exit 1; }
staged=$(find "$work/stage" -type f -name libcrypto-3-x64.dll -printf '%h\n' | head -1)
[ -n "$staged" ] || { echo "libcrypto-3-x64.dll was not built" >&2; exit 1; }
mv "$(dirname "$staged")" "$prefix"
cp LICENSE.txt "$prefix/LICENSE.txt"
"$here/check-build-paths.sh" "$prefix" "$cache" "$here/../.."
touch "$prefix/.complete"
rm -rf "$work"
echo "$prefix"
