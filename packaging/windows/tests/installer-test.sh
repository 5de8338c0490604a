#!/usr/bin/env bash
# Checks that the installer is relocatable (ASLR), installs Velmora silently under Wine, in a prefix
# of its own, for the current user and then for all users; each time checks the folder, the
# Start-menu entries and the uninstall entry, that the Uninstall.exe it wrote is relocatable too
# (and, with VELMORA_SIGN_CA, the certificate of a signed build's root, that its signature verifies), runs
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
relocations=$(dirname "$0")/../pe-relocations.py
out=$(python3 "$relocations" "$setup") || { echo "FAIL: $out" >&2; exit 1; }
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
# On a virtual display when the tools are there: a container opened as Explorer opens it (through its
# file type) starts Velmora with the container in the input box and its name without .velmora in the
# output box. With SHOT set, the window is saved there as a PNG. The display is there before Wine
# starts: its desktop process, started first, draws every window or none.
DISPLAY=
xvfb=
if command -v Xvfb >/dev/null && command -v xdotool >/dev/null && command -v xclip >/dev/null; then
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$scratch/display" 2>/dev/null &
    xvfb=$!
    trap 'wineserver -k 2>/dev/null || true; kill "$xvfb" 2>/dev/null || true; rm -rf "$scratch"' EXIT
    wait_for 10 test -s "$scratch/display" || fail "Xvfb did not start"
    DISPLAY=:$(cat "$scratch/display")
fi
export DISPLAY
"$wine" wineboot --init >/dev/null 2>&1
# A Windows folder as this machine's path, from the expansion of a variable in the prefix.
unix_of() { "$wine" winepath -u "$("$wine" cmd /c echo "$1" </dev/null 2>/dev/null | tr -d '\r"')" 2>/dev/null | tr -d '\r'; }

copy_focused_box() {
    printf '' | xclip -selection clipboard
    xdotool key --delay 60 ctrl+a ctrl+c
    wait_for 10 test -n "$(xclip -o -selection clipboard 2>/dev/null)" || true
    xclip -o -selection clipboard 2>/dev/null | tr -d '\r'
}
open_as_explorer_does() {
    local box=$scratch/data/box.velmora window input output
    cp "$1" "$box"
    (cd "$scratch/data" && "$wine" start /unix "$box" >/dev/null 2>&1) || fail "start box.velmora failed"
    wait_for 60 xdotool search --onlyvisible --name '^Velmora$' || fail "opening box.velmora showed no Velmora window"
    window=$(xdotool search --onlyvisible --name '^Velmora$' | head -1)
    xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
    input=$(copy_focused_box)
    xdotool key --delay 60 Tab Tab
    output=$(copy_focused_box)
    [ "$(unix_of "$input")" = "$box" ] || fail "opened on box.velmora, the input box holds '$input'"
    [ "$output" = "${input%.velmora}" ] || fail "opened on box.velmora, the output box holds '$output'"
    if [ -n "${SHOT:-}" ] && command -v import >/dev/null; then import -window "$window" "$SHOT" || true; fi
    xdotool key --window "$window" alt+F4
    wait_for 30 sh -c "! xdotool search --onlyvisible --name '^Velmora\$'" || fail "Velmora did not close"
    rm -f "$box"
    echo "$mode: box.velmora opened in Velmora: input $input, output $output"
}

key='Software\Microsoft\Windows\CurrentVersion\Uninstall\Velmora'
# The default value of a registry key, or nothing when the key or the value is missing.
default_of() {
    "$wine" reg query "$1" /ve 2>/dev/null | tr -d '\r' | sed -n 's/^ *(Default) *REG_[A-Z_]* *//p'
}
# The working folder a shortcut starts in (MS-SHLLINK: the WORKING_DIR string after the header, the
# item list and the link information, when present).
working_folder_of() {
    python3 - "$1" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
flags = struct.unpack_from("<I", data, 0x14)[0]
at = 0x4C
if flags & 0x01:
    at += 2 + struct.unpack_from("<H", data, at)[0]
if flags & 0x02:
    at += struct.unpack_from("<I", data, at)[0]
unicode = flags & 0x80
for bit in (0x04, 0x08, 0x10):
    if not flags & bit:
        if bit == 0x10:
            sys.exit("no working folder")
        continue
    count = struct.unpack_from("<H", data, at)[0]
    size = count * (2 if unicode else 1)
    text = data[at + 2:at + 2 + size].decode("utf-16-le" if unicode else "latin-1")
    at += 2 + size
    if bit == 0x10:
        print(text.rstrip("\0"))
PY
}
mkdir -p "$scratch/data"
printf 'installed pass\n' >"$scratch/data/password.txt"
head -c 250000 /dev/urandom >"$scratch/data/plain.bin"

# mode | default folder | Start menu | registry root | the shortcuts' working folder (DOCUMENTS: the
# user's Documents, as the prefix names it)
# The table is read on its own descriptor: the Wine programs in the loop must not eat it.
while IFS='|' read -r mode folder menu hive documents <&3; do
    [ "$documents" = DOCUMENTS ] && documents=$("$wine" cmd /c echo "%USERPROFILE%\\Documents" </dev/null 2>/dev/null | tr -d '\r')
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
    out=$(python3 "$relocations" "$dir/Uninstall.exe") || fail "$out"
    if [ -n "${VELMORA_SIGN_CA:-}" ]; then
        osslsigncode verify -CAfile "$VELMORA_SIGN_CA" -in "$dir/Uninstall.exe" >"$scratch/verify.log" 2>&1 &&
            grep -q '^Signature verification: ok' "$scratch/verify.log" ||
            fail "the signature of Uninstall.exe does not verify: $(tail -3 "$scratch/verify.log")"
    fi
    for lnk in Velmora "Velmora Strings"; do
        start_in=$(working_folder_of "$programs/$lnk.lnk") || fail "$lnk.lnk has no working folder"
        [ "$start_in" = "$documents" ] || fail "$lnk.lnk starts in '$start_in', not in $documents"
    done
    classes=$hive\\Software\\Classes
    [ "$(default_of "$classes\\.velmora")" = Velmora.Container ] || fail ".velmora is not Velmora.Container in $hive"
    [ "$(default_of "$classes\\Velmora.Container\\shell\\open")" = "Open with Velmora" ] ||
        fail "the open verb is not called \"Open with Velmora\""
    open_command=$(default_of "$classes\\Velmora.Container\\shell\\open\\command")
    opener=${open_command%%.exe*}.exe
    opener=$(unix_of "${opener#\"}")
    [ "$opener" = "$dir/Velmora.exe" ] && [ "${open_command##*.exe\" }" = '"%1"' ] ||
        fail "containers open with: $open_command ($opener)"

    if [ $has_cli = 1 ]; then
        out=$(cd "$scratch/data" && "$wine" "$dir/velmora-cli.exe" --version 2>&1 | tr -d '\r')
        grep -qF "$version" <<<"$out" || fail "velmora-cli.exe --version printed: $out"
        (cd "$scratch/data" && rm -f plain.vel plain.out &&
            "$wine" "$dir/velmora-cli.exe" encrypt plain.bin plain.vel --password-file password.txt --quiet &&
            "$wine" "$dir/velmora-cli.exe" decrypt plain.vel plain.out --password-file password.txt --quiet) \
            >/dev/null 2>&1 || fail "the round trip with the installed velmora-cli.exe failed"
        cmp -s "$scratch/data/plain.bin" "$scratch/data/plain.out" || fail "the round trip changed the data"
        [ "$(stat -c %s "$scratch/data/plain.vel")" = $((250000 + 52)) ] || fail "the container has the wrong size"
        # Wine's HKEY_CLASSES_ROOT holds the machine's classes only, not the user's, so its shell
        # finds the file type of an installation for all users (Windows merges both).
        [ -z "$DISPLAY" ] || [ "$mode" != AllUsers ] || open_as_explorer_does "$scratch/data/plain.vel"
    fi

    # The uninstaller runs from a copy of itself in the temporary folder, so wait for its work.
    "$wine" "$dir/Uninstall.exe" /S >/dev/null 2>&1 || fail "the uninstaller failed"
    wait_for 60 test ! -e "$dir" || fail "$folder is still there after uninstalling: $(ls -A "$dir")"
    [ ! -e "$programs/Velmora.lnk" ] && [ ! -e "$programs/Velmora Strings.lnk" ] ||
        fail "Start-menu entries left in $menu"
    ! "$wine" reg query "$hive\\$key" >/dev/null 2>&1 || fail "the uninstall entry is left in $hive"
    for left in .velmora Velmora.Container Applications\\Velmora.exe; do
        ! "$wine" reg query "$classes\\$left" >/dev/null 2>&1 || fail "$left is left in $classes"
    done
    echo "$mode: installed into $folder$([ $has_cli = 1 ] && echo ", ran velmora-cli.exe"), uninstalled without a trace" \
        "(installer and uninstaller relocatable$([ -n "${VELMORA_SIGN_CA:-}" ] && echo ", the uninstaller signed"))"
done 3<<'MODES'
CurrentUser|%LOCALAPPDATA%\Programs\Velmora|%APPDATA%\Microsoft\Windows\Start Menu\Programs|HKCU|DOCUMENTS
AllUsers|%ProgramFiles%\Velmora|%ProgramData%\Microsoft\Windows\Start Menu\Programs|HKLM|%USERPROFILE%\Documents
MODES
