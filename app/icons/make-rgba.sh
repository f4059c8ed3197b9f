#!/usr/bin/env bash
# The window icons as raw pixels (8-bit R, G, B, A, row by row, straight
# alpha), made from the PNGs beside them: the program hands them to the
# window system without decoding a PNG at start-up. Run after changing a
# PNG (ImageMagick's convert); a window test checks that they match.
set -euo pipefail
cd "$(dirname "$0")"
for size in 16 24 32 48 64; do
  convert "divediz-$size.png" -depth 8 "rgba:divediz-$size.rgba"
done
