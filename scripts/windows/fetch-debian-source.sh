#!/usr/bin/env bash
# Debian source packages for the Windows build, through a private apt configuration with deb-src
# lines for the machine's own suites, so the system's apt is untouched.
#   fetch-debian-source.sh --newest PACKAGE
#     prints the newest version of the source package the machine's suites offer (security updates
#     included), or fails when none can be learnt (no network)
#   fetch-debian-source.sh PACKAGE VERSION DOWNLOAD-DIR WORK-DIR
#     downloads that version into DOWNLOAD-DIR (kept: a second run downloads nothing), unpacks it into
#     WORK-DIR with Debian's patches applied (a security fix is often a patch on the same upstream
#     tarball) and prints the unpacked source folder
set -euo pipefail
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
versions() { apt-cache "${opts[@]}" showsrc "$1" 2>/dev/null | sed -n 's/^Version: //p' | sort -Vr | uniq; }

if [ "$1" = --newest ]; then
  newest=$(versions "$2" | head -1)
  [ -n "$newest" ] || { echo "no source package $2 found" >&2; exit 1; }
  echo "$newest"
  exit 0
fi

package=$1
version=$2
dest=$3
unpack=$4
versions "$package" | grep -qxF "$version" ||
  { echo "$package $version is not offered by this machine's suites (upgrade the system?)" >&2; exit 1; }
mkdir -p "$dest" "$unpack"
(cd "$dest" && apt-get "${opts[@]}" source --download-only "$package=$version" >/dev/null) ||
  { echo "$package $version could not be downloaded" >&2; exit 1; }
dsc=$dest/${package}_${version#*:}.dsc
[ -f "$dsc" ] || { echo "$dsc was not downloaded" >&2; exit 1; }
# apt checked the files against the archive's signed index; dpkg-source checks them against the .dsc.
dpkg-source -x "$dsc" "$unpack/src" >"$unpack/unpack.log" 2>&1 ||
  { tail -20 "$unpack/unpack.log" >&2; exit 1; }
echo "$unpack/src"
