#!/usr/bin/env bash
# Downloads the upstream tarball of a Debian source package into a folder, using a private apt
# configuration with deb-src lines for the machine's own suites, so the system's apt is untouched.
# Usage: fetch-debian-source.sh PACKAGE DEST-DIR
# Prints the path of the .orig tarball that came through.
set -euo pipefail
package=$1
dest=$2
mkdir -p "$dest"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/lists/partial" "$work/archives/partial" "$work/sources.list.d"

# deb-src lines for every suite and address the machine's own sources name.
: >"$work/sources.list"
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
  [ -f "$f" ] || continue
  sed -n 's/^deb \(.*\)$/deb-src \1/p' "$f" >>"$work/sources.list"
done
for f in /etc/apt/sources.list.d/*.sources; do
  [ -f "$f" ] || continue
  sed 's/^Types: *deb$/Types: deb-src/' "$f" >"$work/sources.list.d/$(basename "$f")"
done

opts=(-o Dir::Etc::SourceList="$work/sources.list" -o Dir::Etc::SourceParts="$work/sources.list.d"
      -o Dir::State::Lists="$work/lists" -o Dir::Cache="$work" -o APT::Get::Only-Source=true
      -o Debug::NoLocking=true -o APT::Sandbox::User=root)
apt-get "${opts[@]}" update -qq >/dev/null 2>&1 || true

# Newest version first; a suite whose .dsc is missing still often delivers the .orig tarball.
versions=$(apt-cache "${opts[@]}" showsrc "$package" 2>/dev/null | sed -n 's/^Version: //p' | sort -Vr | uniq)
[ -n "$versions" ] || { echo "no source package $package found" >&2; exit 1; }
cd "$dest"
for v in $versions; do
  apt-get "${opts[@]}" source --download-only "$package=$v" >/dev/null 2>&1 || true
  orig=$(ls -1 "$dest"/"${package}"_*.orig.tar.* 2>/dev/null | grep -v '\.asc$' | sort -Vr | head -1 || true)
  if [ -n "$orig" ]; then
    echo "$orig"
    exit 0
  fi
done
echo "no upstream tarball of $package could be downloaded" >&2
exit 1
