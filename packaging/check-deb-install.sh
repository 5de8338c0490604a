#!/usr/bin/env bash
# Installs the Debian package on this machine with apt-get, uses what it installed as a user would,
# then purges it and checks that nothing it brought is left. Needs root; changes the machine while
# it runs, so CI does not run it (it checks the package without installing it).
#   packaging/check-deb-install.sh [DEB]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
deb=$(realpath "${1:-$root/build-deb/velmora_1.1.0_amd64.deb}")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"; dpkg -s velmora >/dev/null 2>&1 && apt-get purge -y -qq velmora >/dev/null' EXIT

echo "== install"
dpkg -s velmora >/dev/null 2>&1 && { echo "velmora is installed already; remove it first" >&2; exit 1; }
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq -o DPkg::Lock::Timeout=600 "$deb" </dev/null
dpkg -L velmora | sort >"$scratch/files"

echo "== velmora-cli"
velmora-cli --version
head -c 1000000 /dev/urandom >"$scratch/plain"
printf 'pw\n' >"$scratch/pw"
velmora-cli encrypt --quiet --password-file "$scratch/pw" "$scratch/plain" "$scratch/sealed"
velmora-cli decrypt --quiet --password-file "$scratch/pw" "$scratch/sealed" "$scratch/back"
cmp "$scratch/plain" "$scratch/back" && echo "round trip of 1000000 bytes: identical"
man -w velmora-cli >/dev/null && echo "man velmora-cli: $(man -w velmora-cli)"

echo "== the windows under Xvfb"
"$root/packaging/tests/window-icon.sh" /usr/bin/Velmora Velmora
"$root/packaging/tests/window-icon.sh" /usr/bin/VelmoraString "Velmora Strings"

echo "== desktop integration"
gio info -a standard::content-type "$scratch/sealed" | grep -q application/x-velmora &&
    echo "the system's MIME database knows containers"
ls /usr/share/icons/hicolor/256x256/apps/org.velmora.*.png

echo "== the library, from the system prefix"
cmake -S "$root/examples" -B "$scratch/example" -G Ninja >/dev/null
cmake --build "$scratch/example" >/dev/null
printf 'pw\n' | "$scratch/example/encrypt-file" "$scratch/plain" 2>/dev/null
g++ -std=c++20 "$root/examples/encrypt-file.cpp" $(pkg-config --cflags --libs velmora-crypto) -o "$scratch/pc"
printf 'pw\n' | "$scratch/pc" "$scratch/plain" 2>/dev/null

echo "== purge"
apt-get purge -y -qq velmora >/dev/null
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
