#!/usr/bin/env bash
# A window program, started on a virtual X display, shows a window with the given title and puts its
# icon on it in the three sizes the desktop uses (_NET_WM_ICON, which taskbars read).
#   window-icon.sh PROGRAM TITLE
set -euo pipefail
program=$1 title=$2
. "$(dirname "$0")/virtual-display.sh"
start_display
export QT_QPA_PLATFORM=xcb
# A home of its own, so no setting of the user's reaches the window.
HOME=$scratch XDG_CONFIG_HOME=$scratch/config "$program" &
pid=$!

window=
for _ in $(seq 100); do
    window=$(xdotool search --name "^$title\$" 2>/dev/null | head -1) && [ -n "$window" ] && break
    kill -0 "$pid" 2>/dev/null || { echo "FAIL: $program ended before showing a window"; exit 1; }
    sleep 0.1
done
[ -n "$window" ] || { echo "FAIL: no window titled '$title'"; exit 1; }

# The title can reach the window before the icon does, so wait for the property a little.
for _ in $(seq 50); do
    xprop -id "$window" -notype 32c _NET_WM_ICON 2>/dev/null | grep -q = && break
    sleep 0.1
done
# The property is CARDINAL data: width, height, then the pixels, per icon.
sizes=$(xprop -id "$window" -notype 32c _NET_WM_ICON | python3 -c '
import sys
text = sys.stdin.read()
if "=" not in text: sys.exit("no _NET_WM_ICON")
values = [int(v) for v in text.split("=", 1)[1].replace(",", " ").split()]
sizes, i = [], 0
while i + 2 <= len(values):
    w, h = values[i], values[i + 1]
    sizes.append(f"{w}x{h}")
    i += 2 + w * h
print(" ".join(sorted(sizes, key=lambda s: int(s.split("x")[0]))))')
echo "icon sizes on '$title': $sizes"
[ "$sizes" = "48x48 128x128 256x256" ] || { echo "FAIL: expected 48x48 128x128 256x256"; exit 1; }
