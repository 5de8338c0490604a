#!/usr/bin/env bash
# Takes docs/velmora-window.png: starts Velmora on a bare Xvfb display the size of its window, so the
# window, centred, fills the screen, and saves the screen. With xdotool installed it first clicks
# Encrypt on a 1 MiB sample, so the log shows a command's lines.
#   tools/screenshot.sh [BUILD_DIR] [OUTPUT.png]
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-screenshot}
output=${2:-$root/docs/velmora-window.png}
display=:${VELMORA_SCREENSHOT_DISPLAY:-97}

command -v Xvfb >/dev/null || { echo "Xvfb is needed (apt-get install xvfb)" >&2; exit 1; }
[ -f "$build/build.ninja" ] || [ -f "$build/Makefile" ] || cmake -S "$root" -B "$build" -G Ninja >/dev/null
build=$(cd "$build" && pwd)
cmake --build "$build" --target Velmora velmora_grab_screen >/dev/null

Xvfb "$display" -screen 0 1088x722x24 -nolisten tcp &
xvfb=$!
velmora=
cleanup() {
    [ -n "$velmora" ] && kill "$velmora" 2>/dev/null || true
    kill "$xvfb" 2>/dev/null || true
}
trap cleanup EXIT

export DISPLAY=$display QT_QPA_PLATFORM=xcb
# Wait for the server to take connections.
for _ in $(seq 50); do
    [ -e "/tmp/.X11-unix/X${display#:}" ] && break
    sleep 0.1
done

# Started in a folder of its own beside a Samples folder, so the initial names work as they stand.
scratch=$(mktemp -d)
mkdir -p "$scratch/work" "$scratch/Samples"
head -c 1048576 /dev/urandom >"$scratch/Samples/Sample.jpg"
(cd "$scratch/work" && exec "$build/file-program/Velmora") &
velmora=$!

# Wait for the window, then give it a moment to paint.
for _ in $(seq 100); do
    if command -v xwininfo >/dev/null; then
        xwininfo -name Velmora >/dev/null 2>&1 && break
    fi
    sleep 0.1
done
sleep 1

if command -v xdotool >/dev/null; then
    xdotool mousemove 961 22 click 1 # the Encrypt button's centre
    for _ in $(seq 100); do
        [ "$(stat -c %s "$scratch/work/Sample.dat" 2>/dev/null)" = 1048628 ] && break
        sleep 0.1
    done
    sleep 1
fi

mkdir -p "$(dirname "$output")"
"$build/file-program/velmora_grab_screen" "$output"
rm -rf "$scratch"
echo "wrote $output"
