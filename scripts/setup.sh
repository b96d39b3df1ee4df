#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs, by Debian package name, everything the build, the program and the
# tests use, on Debian 12, 13 or testing. Runs apt-get only for what is
# missing. Needs root (or sudo).
set -euo pipefail

packages=(
  g++ make cmake ninja-build pkg-config python3 git
  qt6-base-dev qt6-base-private-dev qt6-webengine-dev libqt6opengl6-dev
  libxml2-dev libxml2-utils libcurl4-openssl-dev libgumbo-dev zlib1g-dev nlohmann-json3-dev libsqlite3-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  clang clang-format
  xvfb xauth openbox xdotool x11-utils x11-xkb-utils imagemagick fonts-dejavu-core
  dbus-daemon dbus-session-bus-common at-spi2-core python3-pyatspi gir1.2-atspi-2.0
  orca speech-dispatcher
  fonts-liberation fonts-noto-cjk fonts-noto-color-emoji
)

# shellcheck source=scripts/apt.sh
source "$(dirname "${BASH_SOURCE[0]}")/apt.sh"

install_missing "${packages[@]}"

# The fuzz targets link clang's own runtime, packaged per clang major version
# (14 on Debian 12, 19 on Debian 13, 21 on testing): ask the installed
# compiler which one.
clang_version=$(clang -dumpversion)
install_missing "libclang-rt-${clang_version%%.*}-dev"
