#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs, by Debian package name, everything the build, the program and the
# tests use. Runs apt-get only for what is missing. Needs root (or sudo).
set -euo pipefail

packages=(
  g++ make cmake ninja-build pkg-config python3 git
  qt6-base-dev qt6-base-private-dev qt6-webengine-dev libqt6opengl6-dev
  libxml2-dev libcurl4-openssl-dev libgumbo-dev zlib1g-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  clang clang-format libclang-rt-14-dev
  xvfb xauth openbox xdotool x11-utils imagemagick fonts-dejavu-core
  fonts-noto-cjk fonts-noto-color-emoji
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q '^install ok installed$'; then
    missing+=("$package")
  fi
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo=()
  if [ "$(id -u)" -ne 0 ]; then sudo=(sudo); fi
  "${sudo[@]}" apt-get update -q
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
