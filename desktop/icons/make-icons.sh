#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Renders the icon theme's pictures from the scalable icon (scalable.svg, drawn
# after the window icon assets/icon.png) with rsvg-convert (Debian's
# librsvg2-bin). Run once when the icon changes, and commit the pictures; the
# build only installs them.
set -euo pipefail
cd "$(dirname "$0")"

# shellcheck source=scripts/apt.sh
source ../../scripts/apt.sh
install_missing librsvg2-bin
for size in 16 24 32 48 64 128 256; do
  rsvg-convert --width "$size" --height "$size" --format png --output "${size}x${size}.png" \
    scalable.svg
done
