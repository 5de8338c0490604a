#!/usr/bin/env bash
# Runs the source package's autopkgtest (debian/tests: the example built against the installed
# library, velmora-cli's round trips, both windows by keyboard under xvfb-run) on this machine with
# the packages packaging/package.sh made (autopkgtest's null virt server: apt-get installs them and
# what the tests need), then what only an installed system shows (the system's MIME database, the
# windows' icons), then purges the packages and checks that nothing they brought is left. Needs root;
# changes the machine while it runs, so CI does not run it (it checks the packages without installing
# them); a fresh chroot is the place (README, Install).
#   packaging/check-deb-install.sh [BUILD_DIR]   (default build-deb/)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${1:-$root/build-deb}")
version=$(sed -n 's/^project(Velmora VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
arch=$(dpkg --print-architecture)
packages=(velmora libvelmora-crypto2 libvelmora-crypto-dev)
installed() { dpkg-query -W -f '${Package} ${Status}\n' "${packages[@]}" 2>/dev/null | grep ' installed$' || true; }
purge() { [ -z "$(installed)" ] || apt-get purge -y -qq "${packages[@]}" >/dev/null; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"; purge' EXIT
[ -z "$(installed)" ] || { echo "installed already; remove them first: $(installed)" >&2; exit 1; }

echo "== autopkgtest (null virt server: on this machine)"
debs=()
for package in "${packages[@]}"; do debs+=("$build/${package}_${version}_$arch.deb"); done
status=0
autopkgtest --quiet --output-dir "$scratch/autopkgtest" "$build/velmora_$version.dsc" "${debs[@]}" -- null || status=$?
cat "$scratch/autopkgtest/summary"
[ $status -eq 0 ] || { tail -40 "$scratch/autopkgtest/log"; echo "FAIL: autopkgtest exit status $status"; exit 1; }
for package in "${packages[@]}"; do dpkg -L "$package"; done | sort -u >"$scratch/files"

echo "== what the installed system shows"
printf 'pw\n' >"$scratch/pw"
printf 'a plain text\n' >"$scratch/plain"
velmora-cli encrypt --quiet --password-file "$scratch/pw" "$scratch/plain" "$scratch/sealed"
gio info -a standard::content-type "$scratch/sealed" | grep -q application/x-velmora &&
    echo "the system's MIME database knows containers"
"$root/packaging/tests/window-icon.sh" /usr/bin/Velmora Velmora
"$root/packaging/tests/window-icon.sh" /usr/bin/VelmoraString "Velmora Strings"

echo "== purge"
purge
left=0
while read -r path; do
    [ -d "$path" ] && continue # shared folders such as /usr/share/man stay
    if [ -e "$path" ] || [ -L "$path" ]; then echo "left behind: $path"; left=1; fi
done <"$scratch/files"
while read -r path; do
    [ -d "$path" ] && [ -z "$(ls -A "$path")" ] && { echo "empty folder left: $path"; left=1; }
done < <(grep -E 'velmora|Velmora' "$scratch/files")
gio info -a standard::content-type "$scratch/sealed" | grep -q application/x-velmora &&
    { echo "the MIME type outlived the package"; left=1; }
[ $left -eq 0 ] && echo "nothing left behind"
exit $left
