#!/usr/bin/env bash
# Draws the editor's logo: a thick black pulse line on light grey, 200 x 174, opaque RGBA.
# Needs ImageMagick. Usage: resources/make-logo.sh [output.png]
set -euo pipefail
out=${1:-"$(dirname "$0")/logo.png"}

# Flat lead-in, a small dip, a tall spike up, a deep spike down, a smaller spike up, flat lead-out.
line="12,96 52,96 62,110 72,96 90,18 112,158 130,52 142,96 188,96"

/usr/bin/convert -size 200x174 xc:'#f7f7f7' \
    -fill none -stroke black -strokewidth 11 -draw "stroke-linejoin round stroke-linecap round polyline ${line}" \
    -alpha on -define png:color-type=6 -define png:bit-depth=8 -strip "PNG32:${out}"
