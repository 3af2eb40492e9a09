#!/usr/bin/env bash
# Renders the program icon for the hicolor theme from its two drawings: the
# small one, drawn on the 16-pixel grid, for 16 pixels; the full one for the
# rest. The PNGs are committed, so a build needs no SVG renderer; run this
# after changing a drawing (needs rsvg-convert from librsvg2-bin).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
. "$here/tools/deps.sh"
pq_ensure_packages librsvg2-bin

icons="$here/dist/icons"
for size in 16 24 32 48 64 128 256; do
    source="$icons/pdfquarrier.svg"
    [ "$size" -eq 16 ] && source="$icons/pdfquarrier-small.svg"
    mkdir -p "$icons/hicolor/${size}x${size}/apps"
    rsvg-convert -w "$size" -h "$size" "$source" -o "$icons/hicolor/${size}x${size}/apps/pdfquarrier.png"
done
