#!/usr/bin/env bash
# Cross-builds Qt 6 (qtbase: Core, Gui, Widgets, Test and the windows platform plugin) for 64-bit
# Windows from Debian's qt6-base source, with the machine's own Qt as the host tools, into a cache
# folder keyed by version. A complete cache is reused in seconds.
# Usage: build-qt.sh CACHE-DIR   (prints the installed prefix)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cache=${1:?cache folder}
host_version=$(dpkg-query -W -f='${Version}' qt6-base-dev | sed 's/+.*//; s/-.*//')
prefix=$cache/qt-$host_version-mingw64
if [ -f "$prefix/.complete" ]; then
  echo "$prefix"
  exit 0
fi

work=$cache/work/qt-$host_version
rm -rf "$work" "$prefix"
mkdir -p "$work"
tarball=$("$here/fetch-debian-source.sh" qt6-base "$cache/sources")
tar -C "$work" -xf "$tarball"
src=$(find "$work" -mindepth 1 -maxdepth 1 -type d | head -1)
# The Qt we build against must be the host Qt's version exactly.
grep -q "QT_REPO_MODULE_VERSION \"$host_version\"" "$src/.cmake.conf" ||
  { echo "qt6-base source is not version $host_version" >&2; exit 1; }

mkdir -p "$work/build"
cd "$work/build"
# tabletevent stays off: the Debian tarball leaves out the tablet header it needs.
"$src/configure" -prefix "$prefix" -xplatform win32-g++ -qt-host-path /usr -release \
  -nomake examples -nomake tests -no-opengl -qt-zlib -qt-pcre -qt-libpng -qt-libjpeg \
  -qt-freetype -qt-harfbuzz -no-feature-sql -no-dbus -no-feature-tabletevent \
  -- -G Ninja -DCMAKE_TOOLCHAIN_FILE="$here/../../cmake/toolchains/mingw-w64-x86_64.cmake" \
  -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake >configure.log 2>&1 ||
  { tail -40 configure.log >&2; exit 1; }
cmake --build . --parallel "$(nproc)" >build.log 2>&1 || { tail -60 build.log >&2; exit 1; }
cmake --install . >install.log 2>&1 || { tail -40 install.log >&2; exit 1; }
touch "$prefix/.complete"
rm -rf "$work"
echo "$prefix"
