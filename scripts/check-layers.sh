#!/usr/bin/env bash
# Checks the layer map of docs/ARCHITECTURE.md on the tracked sources, and names every place that
# breaks it:
#   1. velmora-cli and the windows include only the public headers of the layers below them
#      (platform/include, platform/qt/include, stream-encryption/include) and their own.
#   2. System headers and system #ifs appear only in posix/ and windows/ folders.
#   3. There is one file stream, the platform's: outside platform/src nothing makes the native file
#      layer's transfers, derives from TFileStream, or is a TStream whose module calls the system's.
# Usage: scripts/check-layers.sh (from anywhere in the checkout)
set -euo pipefail
cd "$(dirname "$0")/.."
failed=0
fail() {
  echo "layer check: $1" >&2
  failed=1
}
sources() { git ls-files -- "$@" | grep -E '\.(h|cpp)$' | grep -v -E '(^|/)tests/' || true; }

# 1. Includes: a quoted header is the file's own folder's, or a public one.
public=(platform/include platform/qt/include stream-encryption/include)
for file in $(sources cli/src file-program text-program); do
  dir=$(dirname "$file")
  top=${file%%/*}
  [ "$top" = cli ] && top=cli/src
  while read -r header; do
    found=0
    for root in "$dir" "$top" "${public[@]}"; do
      [ -f "$root/$header" ] && found=1 && break
    done
    [ $found -eq 1 ] || fail "$file includes \"$header\", no public header of a layer below"
  done < <(sed -n 's/^#include "\(.*\)"/\1/p' "$file")
done

# 2. System code: only in posix/ and windows/.
system_headers='^#include <(windows|io|fcntl|unistd|termios|poll|pthread|dlfcn|shellapi|sddl|signal|sys/[a-z]+)\.h>'
system_ifs='^#(if|ifdef|ifndef|elif).*(_WIN32|__linux__|__unix__|__APPLE__|_MSC_VER)'
for file in $(sources cli/src platform stream-encryption file-program text-program | grep -v -E '/(posix|windows)/'); do
  if grep -n -E "$system_headers|$system_ifs" "$file" >/dev/null; then
    fail "$file holds system code outside posix/ and windows/: $(grep -n -E "$system_headers|$system_ifs" "$file" | head -1)"
  fi
done

# 3. One file stream.
transfers='(::read|::write|::pread|::pwrite|ReadFile|WriteFile|sendfile)[[:space:]]*\('
for file in $(sources cli/src file-program text-program platform/qt stream-encryption); do
  grep -q -E 'native::(Read|Write|ReadAt|WriteAt|WriteOnce)\(' "$file" &&
    fail "$file makes the native file layer's transfers; only TFileStream does"
  grep -q -E 'public (velmora::)?TFileStream\b' "$file" && fail "$file builds a file stream on TFileStream"
  if grep -q -E 'public (velmora::)?TStream\b' "$file"; then
    base=$(basename "${file%.*}")
    dir=$(dirname "$file")
    for part in "$dir/$base.h" "$dir/$base.cpp" "$dir/posix/$base.cpp" "$dir/windows/$base.cpp"; do
      [ -f "$part" ] && grep -q -E "$transfers" "$part" && fail "$file: a TStream whose $part calls the system"
    done
  fi
done

[ $failed -eq 0 ] && echo "layer check: the layers keep to docs/ARCHITECTURE.md"
exit $failed
