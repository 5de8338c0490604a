#!/usr/bin/env bash
# Checks the Debian package without installing it: its files are exactly the install's, under /usr;
# its control fields name libssl3 and the version; its binaries are stripped; lintian finds no error.
#   packaging/check-deb.sh DEB
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
deb=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failed=0

dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | sed 's|^\./usr/||' |
    sed -E 's#^lib/[a-z0-9_]+-linux-gnu/#LIBDIR/#; s#VelmoraTargets-[a-z]+\.cmake#VelmoraTargets-CONFIG.cmake#' |
    LC_ALL=C sort >"$scratch/packaged"
if diff -u <(grep -v '^#' "$root/packaging/tests/installed-files.txt") "$scratch/packaged"; then
    echo "ok: $(wc -l <"$scratch/packaged") files under /usr, as listed"
else
    echo "FAIL: the package's files differ from packaging/tests/installed-files.txt"; failed=1
fi

version=$(sed -n 's/^project(Velmora VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || { echo "FAIL: Version is not $version"; failed=1; }
[ "$(basename "$deb")" = "velmora_${version}_amd64.deb" ] || { echo "FAIL: file name $(basename "$deb")"; failed=1; }
depends=$(dpkg-deb -f "$deb" Depends)
for wanted in libssl3 libc6 libqt6widgets6 fonts-dejavu-extra; do
    grep -q "$wanted" <<<"$depends" || { echo "FAIL: Depends lacks $wanted: $depends"; failed=1; }
done
echo "Depends: $depends"

dpkg-deb -x "$deb" "$scratch/tree"
for binary in "$scratch"/tree/usr/bin/* "$scratch"/tree/usr/lib/*/libvelmora-crypto.so.*.*; do
    file -b "$binary" | grep -q ', stripped' || { echo "FAIL: $(basename "$binary") is not stripped"; failed=1; }
done

# Errors fail; the warnings that stay are explained in the README's Install section.
# lintian leaves a cache of its own (mldbm-elf-*) in $TMPDIR behind: it goes with the scratch folder.
if TMPDIR=$scratch lintian --fail-on error "$deb" 2> >(grep -v "running with root privileges" >&2); then
    echo "ok: lintian reports no error"
else
    echo "FAIL: lintian reports errors"; failed=1
fi
exit $failed
