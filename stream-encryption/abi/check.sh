#!/usr/bin/env bash
# Compares the ABI of the shared library in the Debian packages that packaging/package.sh made with
# the baseline kept beside this script for its soname (SONAME.abi, written by abidw from the release
# that started the soname). Only what the installed headers declare counts. Whatever was there must
# stay as it was: a removed or changed function, variable or type fails the check; additions pass.
# A library whose soname has no baseline yet passes when its soname is newer than every baseline's
# (an incompatible change made with a new soname): --update then writes its baseline.
#   stream-encryption/abi/check.sh [--update] [BUILD_DIR]   (default build-deb/)
# BUILD_DIR holds libvelmora-crypto2, its -dbgsym package (the types, from the debug information)
# and libvelmora-crypto-dev (the headers).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
update=0
[ "${1:-}" = --update ] && { update=1; shift; }
build=$(realpath "${1:-$root/build-deb}")
for tool in abidw abidiff; do
    command -v $tool >/dev/null || { echo "$tool is missing: run scripts/install-deps.sh packaging" >&2; exit 1; }
done
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

version=$(sed -n 's/^project(Velmora VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
arch=$(dpkg --print-architecture)
for package in libvelmora-crypto2 libvelmora-crypto2-dbgsym libvelmora-crypto-dev; do
    deb=$build/${package}_${version}_$arch.deb
    [ -f "$deb" ] || { echo "no $deb: make it with packaging/package.sh" >&2; exit 1; }
    dpkg-deb -x "$deb" "$scratch/tree"
done
library=$(find "$scratch/tree/usr/lib" -name 'libvelmora-crypto.so.*.*' -type f)
soname=$(objdump -p "$library" | awk '$1 == "SONAME" { print $2 }')

# Stable output: no paths of this machine, no source lines, ids made from the types themselves.
abidw --headers-dir "$scratch/tree/usr/include/velmora" --debug-info-dir "$scratch/tree/usr/lib/debug" \
    --drop-private-types --no-corpus-path --no-comp-dir-path --no-show-locs --type-id-style hash \
    --out-file "$scratch/built.abi" "$library"
baseline=$here/$soname.abi
if [ $update -eq 1 ]; then
    cp "$scratch/built.abi" "$baseline"
    echo "wrote $baseline from $(basename "$library")"
    exit 0
fi

if [ ! -f "$baseline" ]; then
    major=${soname##*.so.}
    newest=$(find "$here" -name 'libvelmora-crypto.so.*.abi' | sed 's/.*\.so\.\([0-9]*\)\.abi$/\1/' | sort -n | tail -1)
    if [ -n "$newest" ] && [ "$major" -gt "$newest" ]; then
        echo "ok: $soname is a new soname (the newest baseline is libvelmora-crypto.so.$newest):" \
             "write its baseline with $0 --update once it is released"
        exit 0
    fi
    echo "FAIL: no ABI baseline $baseline for $soname, and it is not newer than every baseline" >&2
    exit 1
fi

# abidiff's status is a bit set (4: some change, 8: an incompatible one); with the additions left
# out of the report, anything at all is a change to what callers already use.
status=0
abidiff --no-added-syms --no-show-locs "$baseline" "$scratch/built.abi" >"$scratch/report" || status=$?
if [ $status -ne 0 ]; then
    cat "$scratch/report"
    echo "FAIL: $soname's ABI differs from $(basename "$baseline") (abidiff status $status): restore what" \
         "callers use, or change the soname (stream-encryption/include/README.md)" >&2
    exit 1
fi
summary=$(abidiff --no-show-locs "$baseline" "$scratch/built.abi" | sed -n 's/^\(Functions\|Variables\) changes summary: .*, \([0-9]*\) Added.*/\2/p' | paste -sd/ || true)
echo "ok: $soname keeps the ABI of $(basename "$baseline") (functions/variables added: ${summary:-0/0})"
