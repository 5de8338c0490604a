#!/usr/bin/env bash
# Starts Velmora.exe and VelmoraString.exe under Wine with Qt's windows platform on a virtual X
# display, runs one Encrypt and one Decrypt in each by keyboard alone, and checks what they produced:
# the files and the log of the file window, the three boxes and the comparison message of the text
# window (read through the clipboard). With SCREENSHOT-DIR, saves each window after its commands.
#   windows-by-keyboard.sh PORTABLE-ZIP|PROGRAM-DIR [SCREENSHOT-DIR]
# The zip is unpacked into a temporary folder: the programs find every DLL and plugin beside
# themselves, wherever they are.
set -euo pipefail
package=${1:?portable zip, or a folder with Velmora.exe and VelmoraString.exe}
shots=${2:+$(mkdir -p "$2" && cd "$2" && pwd)}
for tool in Xvfb xdotool xclip xwininfo import; do
    command -v "$tool" >/dev/null || { echo "$tool is needed" >&2; exit 1; }
done
wine=${VELMORA_WINE:-/usr/lib/wine/wine64}

scratch=$(mktemp -d)
xvfb=
cleanup() {
    # The prefix's wineserver ends the programs still running in it.
    [ -d "$scratch/prefix" ] && WINEPREFIX=$scratch/prefix wineserver -k 2>/dev/null || true
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
    rm -rf "$scratch"
}
trap cleanup EXIT
if [ -d "$package" ]; then
    program_dir=$(cd "$package" && pwd)
else
    zip=$(cd "$(dirname "$package")" && pwd)/$(basename "$package")
    mkdir "$scratch/unpacked"
    (cd "$scratch/unpacked" && cmake -E tar xf "$zip")
    program_dir=$(find "$scratch/unpacked" -mindepth 1 -maxdepth 1 -type d)
fi
fail() {
    echo "FAIL: $*" >&2
    # The screen as it was, to show which dialog or state stopped the run.
    import -display "$DISPLAY" -window root "${shots:-/tmp}/windows-by-keyboard-failure.png" 2>/dev/null &&
        echo "screen saved to ${shots:-/tmp}/windows-by-keyboard-failure.png" >&2
    exit 1
}
# wait_for SECONDS COMMAND...: polls until COMMAND succeeds.
wait_for() {
    local deadline=$((SECONDS + $1))
    shift
    until "$@" >/dev/null 2>&1; do
        [ $SECONDS -lt $deadline ] || return 1
        sleep 0.2
    done
}

# A display of its own, numbered by the server, so parallel runs never meet.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$scratch/display" 2>/dev/null &
xvfb=$!
wait_for 10 test -s "$scratch/display" || fail "Xvfb did not start"
export DISPLAY=:$(cat "$scratch/display")
export WINEPREFIX=$scratch/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset QT_QPA_PLATFORM # Qt's default on Windows: the windows platform
"$wine" wineboot --init >/dev/null 2>&1
# Tahoma, as on every Windows (Wine lists its own only from the prefix's font folder).
cp /usr/share/wine/fonts/tahoma.ttf /usr/share/wine/fonts/tahomabd.ttf "$WINEPREFIX/drive_c/windows/Fonts/"

keys() { xdotool key --delay 60 "$@"; }
typed() { xdotool type --delay 40 "$1"; }
# The clipboard's text, as Wine hands it to X; copied by the program with Ctrl+C.
clipboard() { xclip -o -selection clipboard 2>/dev/null | tr -d '\r'; }
copy_focused_box() {
    printf '' | xclip -selection clipboard
    keys ctrl+a ctrl+c
    wait_for 10 test -n "$(clipboard)" || true
    clipboard
}
window_up() { xdotool search --onlyvisible --name "^$1\$"; }
# Saves the window's frame and client area, cut from the screen by the window's geometry.
screenshot() {
    [ -n "$shots" ] || return 0
    local id geometry
    id=$(window_up "$1" | head -1)
    geometry=$(xwininfo -id "$id" | awk '/Absolute upper-left X/{x=$NF} /Absolute upper-left Y/{y=$NF}
        /Width/{w=$NF} /Height/{h=$NF} END{printf "%dx%d+%d+%d", w, h, x, y}')
    import -display "$DISPLAY" -window root -crop "$geometry" +repage "$shots/$2"
    echo "saved $shots/$2"
}
start() {
    # Ended by the prefix's server on the way out, quietly.
    (cd "$1" && exec "$wine" "$program_dir/$2" >/dev/null 2>&1) &
    disown
    wait_for 60 window_up "$3" || fail "$2 showed no window \"$3\""
    xdotool search --onlyvisible --name "^$3\$" windowfocus --sync
    sleep 1 # the first paint and the initial focus
}

# --- Velmora.exe: its initial names point at ..\Samples\Sample.jpg and Sample.dat.
mkdir -p "$scratch/files/work" "$scratch/files/Samples"
sample=$scratch/files/Samples/Sample.jpg
head -c 300001 /dev/urandom >"$sample" # three chunks and a bit
size=$(stat -c %s "$sample")
work=$scratch/files/work
start "$work" Velmora.exe Velmora

# Focus starts in the input box; backwards to the password, then to Encrypt.
keys shift+Tab ctrl+a
typed 'keyboard pass 1'
keys shift+Tab shift+Tab space
# The size is asked afresh each time: the container has its name only once it is complete.
size_is() { test "$(stat -c %s "$1" 2>/dev/null)" = "$2"; }
wait_for 60 size_is "$work/Sample.dat" $((size + 52)) ||
    fail "Encrypt wrote no container of $((size + 52)) bytes"

# Decrypt, Sample.dat into Sample.out: forwards from Encrypt to the input box and the output box.
keys Tab Tab Tab ctrl+a
typed Sample.dat
keys Tab Tab ctrl+a
typed Sample.out
keys shift+Tab shift+Tab shift+Tab shift+Tab space
wait_for 60 cmp -s "$sample" "$work/Sample.out" || fail "Decrypt did not give back the input"
sleep 1
screenshot Velmora velmora-window-windows.png

# The log, copied out of the memo (forwards from Decrypt: password, input, ..., output, ..., memo).
keys Tab Tab Tab Tab Tab Tab
log=$(copy_focused_box)
expected=$(printf '%s\n' 'Encrypting: ..\Samples\Sample.jpg' "Source file size: $size" 'Encrypted: Sample.dat' \
    "Destination file size: $((size + 52))" 'Processing time: # ms' 'Decrypting: Sample.dat' \
    "Source file size: $((size + 52))" 'Decrypted: Sample.out' "Destination file size: $size" 'Processing time: # ms')
[ "$(sed -E 's/^(Processing time: )[0-9]+ ms$/\1# ms/' <<<"$log")" = "$expected" ] ||
    fail "the log of Velmora.exe is not the two commands' ten lines:"$'\n'"$log"
echo "Velmora.exe: Encrypt and Decrypt by keyboard, files and log as expected"

# --- VelmoraString.exe: focus starts on Encrypt; Tab order Encrypt, first box, Decrypt, second box,
# third box, password.
start "$work" VelmoraString.exe "Velmora Strings"
keys space
keys Tab Tab space
wait_for 30 window_up Velmorastring || fail "Decrypt showed no message box"
message=$(copy_focused_box)
grep -qx 'Success, input and output match: True' <<<"$message" ||
    fail "the message is not the match of the two texts:"$'\n'"$message"
keys Return
wait_for 10 sh -c "! xdotool search --onlyvisible --name '^Velmorastring\$'" || fail "the message box stayed open"
sleep 1
screenshot "Velmora Strings" velmorastring-window-windows.png

keys Tab
hex=$(copy_focused_box)
# The initial text, 24 UTF-16 code units, gives a container of 100 bytes.
[[ $hex =~ ^[0-9A-F]{200}$ ]] || fail "the second box holds no container of 100 bytes in hex: $hex"
keys Tab
text=$(copy_focused_box)
[ "$text" = 'Árvíztűrőtükörfúrógép.' ] || fail "the third box holds \"$text\""
echo "VelmoraString.exe: Encrypt and Decrypt by keyboard, boxes and message as expected"
