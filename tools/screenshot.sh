#!/usr/bin/env bash
# Takes the README's screenshots: starts a window on a bare Xvfb display the size of its client area,
# so the window, centred, fills the screen, and saves the screen.
#   tools/screenshot.sh [velmora|velmorastring] [BUILD_DIR] [OUTPUT.png]
# For Velmora, with xdotool installed, it first clicks Encrypt on a 1 MiB sample, so the log shows a
# command's lines.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
which=${1:-velmora}
build=${2:-$root/build-screenshot}
case "$which" in
    velmora) target=Velmora binary=file-program/Velmora title=Velmora size=1088x722 ;;
    velmorastring) target=VelmoraString binary=text-program/VelmoraString title="Velmora Strings" size=624x441 ;;
    *) echo "usage: $0 [velmora|velmorastring] [BUILD_DIR] [OUTPUT.png]" >&2; exit 1 ;;
esac
output=${3:-$root/docs/$which-window.png}
display=:${VELMORA_SCREENSHOT_DISPLAY:-97}

command -v Xvfb >/dev/null || { echo "Xvfb is needed (apt-get install xvfb)" >&2; exit 1; }
[ -f "$build/build.ninja" ] || [ -f "$build/Makefile" ] || cmake -S "$root" -B "$build" -G Ninja >/dev/null
build=$(cd "$build" && pwd)
cmake --build "$build" --target "$target" velmora_grab_screen >/dev/null

Xvfb "$display" -screen 0 "${size}x24" -nolisten tcp &
xvfb=$!
program=
scratch=$(mktemp -d)
cleanup() {
    [ -n "$program" ] && kill "$program" 2>/dev/null || true
    kill "$xvfb" 2>/dev/null || true
    rm -rf "$scratch"
}
trap cleanup EXIT

export DISPLAY=$display QT_QPA_PLATFORM=xcb
# Wait for the server to take connections.
for _ in $(seq 50); do
    [ -e "/tmp/.X11-unix/X${display#:}" ] && break
    sleep 0.1
done

# Started in a folder of its own beside a Samples folder, so the file window's initial names work.
mkdir -p "$scratch/work" "$scratch/Samples"
head -c 1048576 /dev/urandom >"$scratch/Samples/Sample.jpg"
(cd "$scratch/work" && exec "$build/$binary") &
program=$!

# Wait for the window, then give it a moment to paint.
for _ in $(seq 100); do
    if command -v xwininfo >/dev/null; then
        xwininfo -name "$title" >/dev/null 2>&1 && break
    fi
    sleep 0.1
done
sleep 1

if [ "$which" = velmora ] && command -v xdotool >/dev/null; then
    xdotool mousemove 961 22 click 1 # the Encrypt button's centre
    for _ in $(seq 100); do
        [ "$(stat -c %s "$scratch/work/Sample.dat" 2>/dev/null)" = 1048628 ] && break
        sleep 0.1
    done
    sleep 1
fi

mkdir -p "$(dirname "$output")"
"$build/file-program/velmora_grab_screen" "$output"
echo "wrote $output"
