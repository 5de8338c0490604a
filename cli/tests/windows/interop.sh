#!/bin/sh
# A container made by velmora-cli.exe under Wine decrypts with the Linux velmora-cli, and the other
# way round, under a password outside ASCII (both sides must give it the same UTF-8 bytes).
# Usage: interop.sh LINUX-CLI WINE WINDOWS-CLI
set -eu
linux=$1 wine=$2 windows=$3
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"
printf 'Gr\303\274\303\237e, \344\270\226\347\225\214\n' >pw
head -c 307201 /dev/urandom >plain

"$wine" "$windows" encrypt plain from-windows.vel --password-file pw --quiet
"$linux" decrypt from-windows.vel back-on-linux --password-file pw --quiet
cmp plain back-on-linux

"$linux" encrypt plain from-linux.vel --password-file pw --quiet
"$wine" "$windows" decrypt from-linux.vel back-on-windows --password-file pw --quiet
cmp plain back-on-windows

# And a wrong password is refused alike on both.
printf 'wrong\n' >wrong
status=0
"$wine" "$windows" verify from-linux.vel --password-file wrong --quiet 2>/dev/null || status=$?
[ "$status" -eq 2 ] || { echo "Windows: wrong password gave exit $status, not 2" >&2; exit 1; }
status=0
"$linux" verify from-windows.vel --password-file wrong --quiet 2>/dev/null || status=$?
[ "$status" -eq 2 ] || { echo "Linux: wrong password gave exit $status, not 2" >&2; exit 1; }
echo "containers cross both ways"
