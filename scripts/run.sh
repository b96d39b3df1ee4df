#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Sets up, builds the program (Release) and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DREZI_BUILD_TESTS=OFF >/dev/null
cmake --build build/release --target rezi-duveruv
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "rezi-duveruv needs a graphical display, and none is set (DISPLAY and WAYLAND_DISPLAY are empty); start it from a desktop session, or under xvfb-run." >&2
  exit 1
fi
exec build/release/shell/rezi-duveruv
