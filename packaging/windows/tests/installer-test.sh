#!/usr/bin/env bash
# Installs Velmora silently under Wine, in a prefix of its own, for the current user and then for all
# users; each time checks the folder, the Start-menu entries and the uninstall entry, runs
# velmora-cli.exe --version and a round trip from the installed folder, uninstalls silently and
# checks that the folder, the entries and the registry key are gone.
#   installer-test.sh SETUP-EXE VERSION PROGRAM.exe...   (the programs this build ships)
# Without velmora-cli.exe among them (a build without it), the checks that run it are left out.
set -euo pipefail
setup=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
version=${2:?version}
shift 2
programs_shipped=("$@")
has_cli=0
for p in "$@"; do [ "$p" = velmora-cli.exe ] && has_cli=1; done
wine=${VELMORA_WINE:-/usr/lib/wine/wine64}
scratch=$(mktemp -d)
export WINEPREFIX=$scratch/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
trap 'wineserver -k 2>/dev/null || true; rm -rf "$scratch"' EXIT
fail() { echo "FAIL ($mode): $*" >&2; exit 1; }
wait_for() {
    local deadline=$((SECONDS + $1))
    shift
    until "$@" >/dev/null 2>&1; do
        [ $SECONDS -lt $deadline ] || return 1
        sleep 0.2
    done
}
"$wine" wineboot --init >/dev/null 2>&1
# A Windows folder as this machine's path, from the expansion of a variable in the prefix.
unix_of() { "$wine" winepath -u "$("$wine" cmd /c echo "$1" </dev/null 2>/dev/null | tr -d '\r"')" 2>/dev/null | tr -d '\r'; }

key='Software\Microsoft\Windows\CurrentVersion\Uninstall\Velmora'
mkdir -p "$scratch/data"
printf 'installed pass\n' >"$scratch/data/password.txt"
head -c 250000 /dev/urandom >"$scratch/data/plain.bin"

# mode | default folder | Start menu | registry root
# The table is read on its own descriptor: the Wine programs in the loop must not eat it.
while IFS='|' read -r mode folder menu hive <&3; do
    dir=$(unix_of "$folder")
    programs=$(unix_of "$menu")
    [ -n "$dir" ] && [ -n "$programs" ] || fail "no folder for $folder or $menu"
    "$wine" "$setup" /S "/$mode" >/dev/null 2>&1 || fail "the installer failed"

    for part in "${programs_shipped[@]}" libcrypto-3-x64.dll LICENSE-OpenSSL.txt platforms/qwindows.dll \
        Uninstall.exe; do
        [ -f "$dir/$part" ] || fail "$part is not in $folder"
    done
    [ -f "$programs/Velmora.lnk" ] && [ -f "$programs/Velmora Strings.lnk" ] ||
        fail "no Start-menu entries in $menu"
    "$wine" reg query "$hive\\$key" /v UninstallString >/dev/null 2>&1 || fail "no uninstall entry in $hive"

    if [ $has_cli = 1 ]; then
        out=$(cd "$scratch/data" && "$wine" "$dir/velmora-cli.exe" --version 2>&1 | tr -d '\r')
        grep -qF "$version" <<<"$out" || fail "velmora-cli.exe --version printed: $out"
        (cd "$scratch/data" && rm -f plain.vel plain.out &&
            "$wine" "$dir/velmora-cli.exe" encrypt plain.bin plain.vel --password-file password.txt --quiet &&
            "$wine" "$dir/velmora-cli.exe" decrypt plain.vel plain.out --password-file password.txt --quiet) \
            >/dev/null 2>&1 || fail "the round trip with the installed velmora-cli.exe failed"
        cmp -s "$scratch/data/plain.bin" "$scratch/data/plain.out" || fail "the round trip changed the data"
        [ "$(stat -c %s "$scratch/data/plain.vel")" = $((250000 + 52)) ] || fail "the container has the wrong size"
    fi

    # The uninstaller runs from a copy of itself in the temporary folder, so wait for its work.
    "$wine" "$dir/Uninstall.exe" /S >/dev/null 2>&1 || fail "the uninstaller failed"
    wait_for 60 test ! -e "$dir" || fail "$folder is still there after uninstalling: $(ls -A "$dir")"
    [ ! -e "$programs/Velmora.lnk" ] && [ ! -e "$programs/Velmora Strings.lnk" ] ||
        fail "Start-menu entries left in $menu"
    ! "$wine" reg query "$hive\\$key" >/dev/null 2>&1 || fail "the uninstall entry is left in $hive"
    echo "$mode: installed into $folder$([ $has_cli = 1 ] && echo ", ran velmora-cli.exe"), uninstalled without a trace"
done 3<<'MODES'
CurrentUser|%LOCALAPPDATA%\Programs\Velmora|%APPDATA%\Microsoft\Windows\Start Menu\Programs|HKCU
AllUsers|%ProgramFiles%\Velmora|%ProgramData%\Microsoft\Windows\Start Menu\Programs|HKLM
MODES
