#!/usr/bin/env bash
# Cross-builds Qt 6 (qtbase: Core, Gui, Widgets, Test and the windows platform plugin) for 64-bit
# Windows from Debian's qt6-base source package (its patches applied: security fixes come as patches),
# with the machine's own Qt as the host tools, into a cache folder keyed by the package's full version,
# which is the host Qt's: a new Debian revision builds anew. A complete cache is reused in seconds.
# The key also holds a digest of this recipe (this script and the toolchain file it compiles with), so
# a build made by an older recipe is never taken for one of this. Qt's sources and build folder are
# compiled in under fixed names (-ffile-prefix-map: __FILE__ in Qt's warnings and checks), so the DLLs
# are the same bytes wherever the cache is; the build fails if the cache's path is found in them.
# Usage: build-qt.sh CACHE-DIR   (prints the installed prefix; VELMORA_JOBS: parallel jobs, default nproc)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cache=${1:?cache folder}
jobs=${VELMORA_JOBS:-$(nproc)}
toolchain=$here/../../cmake/toolchains/mingw-w64-x86_64.cmake
# The source package's version is the host Qt's, less a binary-only rebuild's +bN.
version=$(dpkg-query -W -f='${Version}' qt6-base-dev | sed 's/+b[0-9]*$//')
host_version=$(sed 's/+.*//; s/-.*//' <<<"$version")
recipe=$(cat "$here/build-qt.sh" "$toolchain" | sha256sum | cut -c1-12)
prefix=$cache/qt-$version-mingw64-$recipe
if [ -f "$prefix/.complete" ]; then
  echo "$prefix"
  exit 0
fi

work=$cache/work/qt-$version
rm -rf "$work" "$prefix"
src=$("$here/fetch-debian-source.sh" qt6-base "$version" "$cache/sources" "$work")
# The Qt we build against must be the host Qt's version exactly.
grep -q "QT_REPO_MODULE_VERSION \"$host_version\"" "$src/.cmake.conf" ||
  { echo "qt6-base source is not version $host_version" >&2; exit 1; }

# The times built in (the PE headers', any __DATE__) are the source's own, its Debian changelog's
# latest entry, so what is cached depends on its key alone, not on the commit that happened to build it.
SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -l "$src/debian/changelog" -STimestamp)
export SOURCE_DATE_EPOCH
mkdir -p "$work/build"
cd "$work/build"
# tabletevent stays off: the Debian tarball leaves out the tablet header it needs. CMake takes the
# prefix maps from CFLAGS and CXXFLAGS as the start of its compile flags.
map="-ffile-prefix-map=$src=qtbase -ffile-prefix-map=$work/build=qtbase-build"
CFLAGS=$map CXXFLAGS=$map "$src/configure" -prefix "$prefix" -xplatform win32-g++ -qt-host-path /usr -release \
  -nomake examples -nomake tests -no-opengl -qt-zlib -qt-pcre -qt-libpng -qt-libjpeg \
  -qt-freetype -qt-harfbuzz -no-feature-sql -no-dbus -no-feature-tabletevent \
  -- -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake >configure.log 2>&1 ||
  { tail -40 configure.log >&2; exit 1; }
cmake --build . --parallel "$jobs" >build.log 2>&1 || { tail -60 build.log >&2; exit 1; }
cmake --install . >install.log 2>&1 || { tail -40 install.log >&2; exit 1; }
# The licence texts of what Qt builds in from its src/3rdparty (PCRE2, zlib, libpng, FreeType, HarfBuzz,
# double-conversion, md4c, ...), with Qt's note of each, for the packages that ship Qt's DLLs. The
# folders for other systems (Android, WebAssembly, X11, D-Bus) are left out.
for dir in "$src"/src/3rdparty/*/; do
  name=$(basename "$dir")
  case $name in android | gradle | wasm | xcb | dbus-ifaces) continue ;; esac
  mapfile -t texts < <(find "$dir" -maxdepth 1 -type f \( -iname '*licen[cs]e*' -o -iname 'copying*' \
                                                       -o -name qt_attribution.json \) | sort)
  [ ${#texts[@]} -gt 0 ] || continue
  mkdir -p "$prefix/licenses/$name"
  cp "${texts[@]}" "$prefix/licenses/$name/"
done
"$here/check-build-paths.sh" "$prefix" "$cache" "$here/../.."
touch "$prefix/.complete"
rm -rf "$work"
echo "$prefix"
