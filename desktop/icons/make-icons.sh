#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Makes the icon theme's pictures from the window icon (assets/icon.png, 41 x 37):
# centred on a transparent square, then scaled to each size. Run once when the
# window icon changes, and commit the pictures; the build only installs them.
set -euo pipefail
cd "$(dirname "$0")"
for size in 16 24 32 48 64 128 256; do
  convert ../../assets/icon.png -background none -gravity center -extent 41x41 \
    -filter Lanczos -resize "${size}x${size}" -strip \
    -define png:exclude-chunks=date,time "PNG32:${size}x${size}.png"
done
