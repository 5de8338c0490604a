#!/usr/bin/env bash
# Checks the Debian packages that packaging/package.sh made, without installing them: each package
# holds its part of the install (packaging/tests/installed-files.txt) and Debian's own files, under
# /usr; the versions are the project's; the control fields name what is loaded at run time; the
# binaries are stripped, their debug information in the -dbgsym packages; lintian finds no error and
# no warning in the source and binary packages, and no override it does not use.
#   packaging/check-deb.sh [BUILD_DIR]   (default build-deb/)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${1:-$root/build-deb}")
version=$(sed -n 's/^project(Velmora VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
arch=$(dpkg --print-architecture)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }
packages=(velmora libvelmora-crypto2 libvelmora-crypto-dev)
deb() { echo "$build/${1}_${version}_$arch.deb"; }
for package in "${packages[@]}" velmora-dbgsym libvelmora-crypto2-dbgsym; do
    [ -f "$(deb "$package")" ] || { echo "FAIL: no $(basename "$(deb "$package")") in $build"; exit 1; }
done

# Where each installed file belongs, and what debhelper adds to each package.
grep -v '^#' "$root/packaging/tests/installed-files.txt" | awk '
    /^LIBDIR\/libvelmora-crypto\.so\.[0-9]/ { print "libvelmora-crypto2", $0; next }
    /^include\// || /^LIBDIR\// { print "libvelmora-crypto-dev", $0; next }
    $0 == "share/doc/velmora/copyright" { next }
    $0 == "share/doc/velmora/CHANGELOG.md" { print "velmora", $0 ".gz"; next }
    { print "velmora", $0 }' >"$scratch/expected"
for package in "${packages[@]}"; do
    printf '%s share/doc/%s/%s\n' "$package" "$package" copyright "$package" "$package" changelog.gz
done >>"$scratch/expected"
for example in "$root"/examples/*; do
    echo "libvelmora-crypto-dev share/doc/libvelmora-crypto-dev/examples/$(basename "$example")"
done >>"$scratch/expected"
printf '%s share/lintian/overrides/%s\n' velmora velmora libvelmora-crypto2 libvelmora-crypto2 >>"$scratch/expected"
for package in "${packages[@]}"; do
    dpkg-deb -c "$(deb "$package")" | awk '$1 !~ /^d/ { print $6 }' | sed 's|^\./usr/||' |
        sed -E 's#^lib/[a-z0-9_]+-linux-gnu/#LIBDIR/#; s#VelmoraTargets-[a-z]+\.cmake#VelmoraTargets-CONFIG.cmake#' |
        sed "s|^|$package |"
done >"$scratch/packaged"
if diff -u <(LC_ALL=C sort "$scratch/expected") <(LC_ALL=C sort "$scratch/packaged"); then
    echo "ok: $(wc -l <"$scratch/packaged") files in ${packages[*]}, as the install's list places them"
else
    fail "the packages' files differ from packaging/tests/installed-files.txt (- expected, + packaged)"
fi

for package in "${packages[@]}" velmora-dbgsym libvelmora-crypto2-dbgsym; do
    [ "$(dpkg-deb -f "$(deb "$package")" Version)" = "$version" ] || fail "$package's Version is not $version"
done
field_has() { # PACKAGE FIELD WANTED...
    local package=$1 field=$2 value wanted
    value=$(dpkg-deb -f "$(deb "$package")" "$field")
    shift 2
    for wanted in "$@"; do
        grep -qF -- "$wanted" <<<"$value" || fail "$package's $field lacks '$wanted': $value"
    done
    echo "$package $field: $value"
}
# libcrypto is loaded at run time, so no tool sees it: the packages name it themselves.
field_has velmora Depends 'libssl3 (>= 3.0.0)' libc6 libqt6widgets6 fonts-dejavu-extra
field_has libvelmora-crypto2 Depends 'libssl3 (>= 3.0.0)' libc6
field_has libvelmora-crypto-dev Depends "libvelmora-crypto2 (= $version)"
dpkg-deb -e "$(deb libvelmora-crypto2)" "$scratch/control"
[ "$(cat "$scratch/control/shlibs")" = "libvelmora-crypto 2 libvelmora-crypto2 (>= $version)" ] ||
    fail "shlibs: $(cat "$scratch/control/shlibs")"
grep -q ldconfig "$scratch/control/triggers" || fail "libvelmora-crypto2 has no ldconfig trigger"

for package in velmora libvelmora-crypto2; do dpkg-deb -x "$(deb "$package")" "$scratch/tree"; done
for package in velmora-dbgsym libvelmora-crypto2-dbgsym; do dpkg-deb -c "$(deb "$package")"; done >"$scratch/debug"
for binary in "$scratch"/tree/usr/bin/* "$scratch"/tree/usr/lib/*/libvelmora-crypto.so.*.*; do
    file -b "$binary" | grep -q ', stripped' || fail "$(basename "$binary") is not stripped"
    id=$(readelf -n "$binary" | awk '/Build ID/ { print $3 }')
    grep -q "/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug" "$scratch/debug" ||
        fail "no -dbgsym package holds the debug information of $(basename "$binary")"
done

# The source package and the binary packages, all from the .changes. lintian leaves a cache of its
# own (mldbm-elf-*) in $TMPDIR behind: it goes with the scratch folder.
if TMPDIR=$scratch lintian --fail-on error,warning --display-info --pedantic --show-overrides "$build/velmora_${version}_$arch.changes" \
    2> >(grep -v "running with root privileges" >&2) >"$scratch/lintian"; then
    if grep -E 'unused-override|mismatched-override' "$scratch/lintian"; then
        fail "lintian: an override no longer applies"
    else
        echo "ok: lintian reports no error, no warning and no stale override"
    fi
else
    fail "lintian reports errors or warnings"
fi
grep -v '^N:' "$scratch/lintian" | sed 's/^/  lintian: /' || true
exit $failed
