#!/usr/bin/env bash
# Cross-builds Qt 6 (qtbase: Core, Gui, Widgets, Test and the windows platform plugin) for 64-bit
# Windows from Debian's qt6-base source package (its patches applied: security fixes come as patches),
# with the machine's own Qt as the host tools, into a cache folder keyed by the package's full version,
# which is the host Qt's: a new Debian revision builds anew. A complete cache is reused in seconds.
# Usage: build-qt.sh CACHE-DIR   (prints the installed prefix)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cache=${1:?cache folder}
# The source package's version is the host Qt's, less a binary-only rebuild's +bN.
version=$(dpkg-query -W -f='${Version}' qt6-base-dev | sed 's/+b[0-9]*$//')
host_version=$(sed 's/+.*//; s/-.*//' <<<"$version")
prefix=$cache/qt-$version-mingw64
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
touch "$prefix/.complete"
rm -rf "$work"
echo "$prefix"
