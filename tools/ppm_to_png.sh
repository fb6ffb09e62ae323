#!/bin/sh
# Converts every PPM file in the given folder to PNG beside it, where ImageMagick is installed.
set -eu
command -v convert >/dev/null 2>&1 || { echo "convert not found: PPM files only" >&2; exit 0; }
for f in "$1"/*.ppm; do
  [ -e "$f" ] || continue
  convert "$f" "${f%.ppm}.png"
done
