#!/usr/bin/env bash
# Rebuilds divediz.ico from the application's PNG icons (ImageMagick).
# Besides the application's sizes it holds those Windows asks for at 125 %
# and 150 % (20, 30, 36 and 40 px: a small icon and a large one at each
# scale, which Windows would otherwise scale from the nearest size), made
# from the 256 px icon as the smaller PNGs are. The 256 px image is stored
# PNG-compressed, the smaller ones as 32-bit BMPs.
set -euo pipefail
cd "$(dirname "$0")"
icons=../../app/icons
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for size in 20 30 36 40; do
  convert "$icons/divediz-256.png" -filter Triangle -resize "${size}x$size" "png32:$work/divediz-$size.png"
done
images=()
for size in 16 20 24 30 32 36 40 48 64 128 256; do
  if [[ -f $icons/divediz-$size.png ]]; then images+=("$icons/divediz-$size.png")
  else images+=("$work/divediz-$size.png"); fi
done
convert "${images[@]}" divediz.ico
