#!/usr/bin/env bash
# A container opens in Velmora from a file manager: the desktop entry claims the MIME type and takes
# the file (%f); registered into a scratch data folder, GIO names Velmora as the type's application,
# and "gio open" of a container called box.dat (known by its magic alone) and of one called
# box.velmora (known by its name) starts Velmora on a virtual X display with the box in the input and
# its decrypted name in the output. With SHOT set, the first window is saved there as a PNG.
#   open-from-file-manager.sh VELMORA VELMORA_CLI DATA_DIR
set -euo pipefail
velmora=$1 cli=$2 data=$3
desktop=$data/desktop/org.velmora.Velmora.desktop
failed=0
fail() { echo "FAIL: $*"; failed=1; }

# The entry itself, as a desktop reads it.
grep -qx 'MimeType=application/x-velmora;' "$desktop" || fail "the desktop entry claims no application/x-velmora"
exec_line=$(sed -n 's/^Exec=//p' "$desktop")
[ "$exec_line" = "Velmora %f" ] || fail "Exec is '$exec_line', not 'Velmora %f'"
grep -q '<glob pattern="\*\.velmora"/>' "$data/mime/org.velmora.Velmora.xml" || fail "the MIME type has no *.velmora glob"

. "$(dirname "$0")/virtual-display.sh"
mkdir -p "$scratch/share/applications" "$scratch/share/mime/packages" "$scratch/home" "$scratch/bin" "$scratch/files"
cp "$desktop" "$scratch/share/applications/"
cp "$data/mime/org.velmora.Velmora.xml" "$scratch/share/mime/packages/"
update-mime-database "$scratch/share/mime" 2>/dev/null # it warns that the folder is not searched yet
update-desktop-database "$scratch/share/applications"
ln -s "$(cd "$(dirname "$velmora")" && pwd)/$(basename "$velmora")" "$scratch/bin/Velmora"
export XDG_DATA_HOME=$scratch/home XDG_DATA_DIRS=$scratch/share:/usr/share XDG_CONFIG_HOME=$scratch/config
export HOME=$scratch/home PATH=$scratch/bin:$PATH QT_QPA_PLATFORM=xcb
default=$(gio mime application/x-velmora | sed -n 1p)
grep -q 'org.velmora.Velmora.desktop' <<<"$default" || fail "GIO says: $default"
[ $failed = 0 ] || exit 1
echo "ok: the desktop entry takes %f for application/x-velmora, and GIO gives the type to it"

for tool in Xvfb xdotool xclip; do
    command -v $tool >/dev/null || { echo "ok: no $tool, so the window is not started"; exit 0; }
done
start_display

printf 'pw\n' >"$scratch/pw"
printf 'a plain text\n' >"$scratch/plain.txt"
"$cli" encrypt --quiet --password-file "$scratch/pw" "$scratch/plain.txt" "$scratch/files/box.dat"
cp "$scratch/files/box.dat" "$scratch/files/box.velmora"

# The focused box's text, through the clipboard.
copy_focused() {
    printf '' | xclip -selection clipboard
    xdotool key --delay 50 ctrl+a ctrl+c
    for _ in $(seq 150); do
        text=$(xclip -o -selection clipboard 2>/dev/null || true)
        [ -n "$text" ] && break
        sleep 0.1
    done
    printf '%s' "$text"
}
for name in box.dat box.velmora; do
    box=$scratch/files/$name
    gio open "$box"
    window=
    for _ in $(seq 300); do
        window=$(xdotool search --onlyvisible --name '^Velmora$' 2>/dev/null | head -1) && [ -n "$window" ] && break
        sleep 0.1
    done
    [ -n "$window" ] || { echo "FAIL: gio open $name showed no Velmora window"; exit 1; }
    pid=$(xdotool getwindowpid "$window")
    xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
    # Keys go to the focused window: wait until that is Velmora's.
    for _ in $(seq 100); do
        [ "$(xdotool getwindowfocus 2>/dev/null)" = "$window" ] && break
        xdotool windowfocus "$window" 2>/dev/null || true
        sleep 0.1
    done
    input=$(copy_focused)
    xdotool key --delay 50 Tab Tab # past "..." to the output box
    output=$(copy_focused)
    [ "$input" = "$box" ] || fail "gio open $name: the input box holds '$input'"
    [ "$output" = "$scratch/files/box" ] || fail "gio open $name: the output box holds '$output'"
    echo "ok: gio open $name started Velmora with input $input, output $output"
    if [ -n "${SHOT:-}" ] && [ $name = box.dat ] && command -v import >/dev/null; then
        import -window "$window" "$SHOT" && echo "saved $SHOT"
    fi
    # Gone before the next one opens, so the next window found is the next program's.
    kill "$pid"
    for _ in $(seq 300); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    ! kill -0 "$pid" 2>/dev/null || { echo "FAIL: Velmora did not end"; exit 1; }
    pid=
done
exit $failed
