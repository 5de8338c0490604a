#!/usr/bin/env bash
# Takes docs/velmorastring-window.png: starts VelmoraString on a bare Xvfb display the size of its
# client area, so the window, centred and without a frame, fills the screen, and saves the screen with
# the file program's screen grabber.
#   text-program/tools/screenshot.sh [BUILD_DIR] [OUTPUT.png]
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build-screenshot}
output=${2:-$root/docs/velmorastring-window.png}
display=:${VELMORA_SCREENSHOT_DISPLAY:-98}

command -v Xvfb >/dev/null || { echo "Xvfb is needed (apt-get install xvfb)" >&2; exit 1; }
[ -f "$build/build.ninja" ] || [ -f "$build/Makefile" ] || cmake -S "$root" -B "$build" -G Ninja >/dev/null
build=$(cd "$build" && pwd)
cmake --build "$build" --target VelmoraString velmora_grab_screen >/dev/null

Xvfb "$display" -screen 0 624x441x24 -nolisten tcp &
xvfb=$!
program=
cleanup() {
    [ -n "$program" ] && kill "$program" 2>/dev/null || true
    kill "$xvfb" 2>/dev/null || true
}
trap cleanup EXIT

export DISPLAY=$display QT_QPA_PLATFORM=xcb
for _ in $(seq 50); do
    [ -e "/tmp/.X11-unix/X${display#:}" ] && break
    sleep 0.1
done

"$build/text-program/VelmoraString" &
program=$!
# Wait for the window, then give it a moment to paint.
for _ in $(seq 100); do
    if command -v xwininfo >/dev/null; then
        xwininfo -name "Velmora Strings" >/dev/null 2>&1 && break
    fi
    sleep 0.1
done
sleep 1

mkdir -p "$(dirname "$output")"
"$build/file-program/velmora_grab_screen" "$output"
echo "wrote $output"
