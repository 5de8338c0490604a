#!/usr/bin/env bash
# Builds the artefacts of one commit twice, in two checkouts at two different paths one after the
# other, and checks that they are byte for byte the same: the Debian source and binary packages,
# their debug symbols too (deb; not the .buildinfo and .changes, which name the build's time and
# machine), the Windows portable zip, installer and source zip (windows). The two Windows builds use
# two caches at two paths of different names and depths, each built from source by its own recipe (the
# second takes only the downloaded Debian sources of the first): $VELMORA_WINDOWS_CACHE (default
# /var/cache/velmora-windows) and $VELMORA_WINDOWS_SECOND_CACHE (default: the first's path with
# -second/cache added). Both are kept, so a second run builds only the commit. The Windows builds
# are unsigned (a signature differs with each key). On a difference it names the files inside that differ.
#   packaging/check-reproducible.sh [deb] [windows] [--commit COMMIT]   (default: deb, HEAD)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
deb=0
windows=0
commit=HEAD
while [ $# -gt 0 ]; do
  case $1 in
    deb) deb=1 ;;
    windows) windows=1 ;;
    --commit) commit=$2; shift ;;
    *) echo "usage: $0 [deb] [windows] [--commit COMMIT]" >&2; exit 2 ;;
  esac
  shift
done
[ $deb -eq 1 ] || [ $windows -eq 1 ] || deb=1
commit=$(git -C "$root" rev-parse "$commit")

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# Two folders that differ in name and depth.
checkouts=("$scratch/one/velmora" "$scratch/second/folder/v")
for dir in "${checkouts[@]}"; do
  git clone -q --no-checkout "$root" "$dir"
  git -C "$dir" checkout -q --detach "$commit"
done

if [ "$windows" -eq 1 ]; then
  first_cache=${VELMORA_WINDOWS_CACHE:-/var/cache/velmora-windows}
  first_cache=${first_cache%/}
  caches=("$first_cache" "${VELMORA_WINDOWS_SECOND_CACHE:-$first_cache-second/cache}")
  mkdir -p "${caches[1]}/sources"
  [ ! -d "$first_cache/sources" ] || cp -n "$first_cache"/sources/* "${caches[1]}/sources/" 2>/dev/null || true
fi

artefacts=()
for i in 0 1; do
  dir=${checkouts[$i]}
  echo "== building $commit in $dir"
  if [ "$deb" -eq 1 ]; then
    "$dir/packaging/package.sh" "$dir/build-deb" >"$dir.deb.log" 2>&1 || { tail -30 "$dir.deb.log"; exit 1; }
  fi
  if [ "$windows" -eq 1 ]; then
    echo "   Windows cache: ${caches[$i]}"
    env -u VELMORA_SIGN_KEY -u VELMORA_SIGN_CERT -u VELMORA_SIGN_PASSWORD_FILE VELMORA_WINDOWS_CACHE="${caches[$i]}" \
      "$dir/scripts/build-windows.sh" --no-tests >"$dir.windows.log" 2>&1 || { tail -30 "$dir.windows.log"; exit 1; }
  fi
done

# What each build made, by name relative to its checkout.
list() {
  (cd "$1" && { [ "$deb" -eq 0 ] || ls build-deb/*.deb build-deb/*.dsc build-deb/*.tar.xz build-deb/SHA256SUMS; } &&
   { [ "$windows" -eq 0 ] || ls build-windows/packages/*.zip build-windows/packages/*.exe build-windows/packages/SHA256SUMS \
                                  build-windows/packages/sources/*; })
}
failed=0
for artefact in $(list "${checkouts[0]}"); do
  a=${checkouts[0]}/$artefact
  b=${checkouts[1]}/$artefact
  if cmp -s "$a" "$b"; then
    echo "same $artefact $(sha256sum <"$a" | cut -c1-16)"
    continue
  fi
  failed=1
  echo "DIFFERENT $artefact"
  case $artefact in
    *.deb) for side in a b; do mkdir -p "$scratch/$side"; dpkg-deb -R "${!side}" "$scratch/$side/deb"; done
           diff -rq "$scratch/a/deb" "$scratch/b/deb" | head -20 || true ;;
    *.zip) for side in a b; do mkdir -p "$scratch/$side/zip"; (cd "$scratch/$side/zip" && cmake -E tar xf "${!side}"); done
           diff -rq "$scratch/a/zip" "$scratch/b/zip" | head -20 || true ;;
  esac
done
[ "$failed" -eq 0 ] || { echo "the two builds differ"; exit 1; }
echo "both builds are identical"
