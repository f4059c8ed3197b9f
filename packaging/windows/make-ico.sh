#!/usr/bin/env bash
# Rebuilds divediz.ico from the application's PNG icons (ImageMagick).
# The 256 px image is stored PNG-compressed, the smaller ones as 32-bit BMPs.
set -euo pipefail
cd "$(dirname "$0")"
icons=../../app/icons
convert "$icons"/divediz-{16,24,32,48,64,128,256}.png divediz.ico
