#!/usr/bin/env bash
# Renders the committed PNG icons from their SVGs; run after changing an SVG.
set -euo pipefail
cd "$(dirname "$0")"
for size in 48 128 256; do
    mkdir -p "$size"
    for svg in org.velmora.*.svg; do
        rsvg-convert -w "$size" -h "$size" "$svg" -o "$size/${svg%.svg}.png"
    done
done
