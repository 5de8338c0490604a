#!/usr/bin/env bash
# Builds NSIS from Debian's nsis source package (its patches applied) for making the installer:
# makensis for this machine, and the amd64-unicode stubs, plug-ins, UI files and headers an
# installer is made of. Debian's stubs are linked without base relocations (upstream's answer to
# bug #1283: makensis moved the sections after its variables' section and left the relocation
# directory pointing at the old place), so an installer and the uninstaller it writes load at one
# fixed address, without ASLR. nsis/stub-relocations.patch mends makensis to move the directories
# with their sections and links the stubs with relocations again.
# Into a cache folder keyed by the package's full version and a digest of this recipe (this script and
# the patch), so a new Debian revision or a changed recipe builds anew; a complete cache is reused
# in seconds. Without network, the newest complete build is used.
# Usage: build-nsis.sh CACHE-DIR   (prints the installed prefix: bin/makensis, share/nsis, etc;
#        run makensis with NSISDIR=PREFIX/share/nsis NSISCONFDIR=PREFIX/etc; VELMORA_JOBS: parallel jobs)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cache=${1:?cache folder}
jobs=${VELMORA_JOBS:-$(nproc)}
patch=$here/nsis/stub-relocations.patch
recipe=$(cat "$here/build-nsis.sh" "$patch" | sha256sum | cut -c1-12)

if ! version=$("$here/fetch-debian-source.sh" --newest nsis); then
  existing=$(ls -1d "$cache"/nsis-*-"$recipe" 2>/dev/null | sort -Vr | head -1 || true)
  [ -n "$existing" ] && [ -f "$existing/.complete" ] || { echo "no nsis source and no build of it" >&2; exit 1; }
  echo "the newest nsis source could not be learnt: using $existing" >&2
  echo "$existing"
  exit 0
fi
prefix=$cache/nsis-$version-$recipe
if [ -f "$prefix/.complete" ]; then
  echo "$prefix"
  exit 0
fi

work=$cache/work/nsis-$version
rm -rf "$work" "$prefix"
src=$("$here/fetch-debian-source.sh" nsis "$version" "$cache/sources" "$work")
cd "$src"
patch -p1 --no-backup-if-mismatch <"$patch" >"$work/patch.log" 2>&1 || { cat "$work/patch.log" >&2; exit 1; }

# As Debian's rules build it (paths /usr and /etc compiled in, overridden by NSISDIR and NSISCONFDIR),
# for 64-bit Unicode installers only. Of the utilities only the UI files (Contrib/UIs), which the
# Modern UI takes its dialogs from. The bytes do not depend on the folder (no __FILE__ in the stubs).
# amd64-unicode is the default target (the patch), as no other stubs are built.
upstream=${version#*:}
upstream=${upstream%%-*}
upstream=${upstream%%+*}
# The times built in (a PE header's, OpenSSL's "built on") are the source's own, its Debian changelog's
# latest entry, so what is cached depends on its key alone, not on the commit that happened to build it.
SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -l debian/changelog -STimestamp)
export SOURCE_DATE_EPOCH
scons -j"$jobs" VERSION="$upstream" VER_MAJOR="${upstream%%.*}" VER_MINOR="$(cut -d. -f2 <<<"$upstream")" \
  VER_REVISION="$(cut -s -d. -f3 <<<"$upstream" | grep . || echo 0)" PREFIX=/usr PREFIX_CONF=/etc STRIP_CP=no \
  UNICODE=yes TARGET_ARCH=amd64 XGCC_W32_PREFIX=x86_64-w64-mingw32- APPEND_CCFLAGS=-DNSIS_DEFAULT_TARGET_AMD64 \
  "SKIPUTILS=Library/RegTool,MakeLangId,Makensisw,NSIS Menu,SubStart,VPatch/Source/GenPat,zip2exe" \
  SKIPDOC=all PREFIX_DEST="$work/stage" \
  install-compiler install-conf install-stubs install-plugins install-data install-utils \
  >"$work/build.log" 2>&1 || { tail -40 "$work/build.log" >&2; exit 1; }

# Every stub must carry its relocations (the fix would be lost silently if the linker dropped them).
for stub in "$work"/stage/usr/share/nsis/Stubs/*-amd64-unicode; do
  [[ $(x86_64-w64-mingw32-objdump -p "$stub") == *'Base Relocation Directory [.reloc]'* ]] ||
    { echo "$(basename "$stub") was linked without relocations" >&2; exit 1; }
done
mkdir -p "$prefix"
mv "$work/stage/usr/bin" "$work/stage/usr/share" "$work/stage/etc" "$prefix/"
cp COPYING "$prefix/COPYING"
"$here/check-build-paths.sh" "$prefix" "$cache" "$here/../.."
touch "$prefix/.complete"
rm -rf "$work"
echo "$prefix"
