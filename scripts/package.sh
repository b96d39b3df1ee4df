#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian package, rezi-duveruv_VERSION_ARCH.deb, into the
# checkout's top folder, the Debian way (debian/, debhelper over CMake). It
# installs, by Debian package name, what the build needs (debian/control's
# Build-Depends) and what checks a package (lintian, desktop-file-validate,
# appstreamcli). The package is built in a copy of the sources under
# build/package, without the tests. Needs root (or sudo) for apt-get only.
set -euo pipefail
cd "$(dirname "$0")/.."

# shellcheck source=scripts/apt.sh
source scripts/apt.sh

install_missing debhelper dpkg-dev lintian desktop-file-utils appstream git
if ! dpkg-checkbuilddeps 2>/dev/null; then
  apt_update_once
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get build-dep -y -q --no-install-recommends ./
fi

# The package's upstream version is the project's version.
version=$(sed -n 's/^project(ReziDuveruv VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
package_version=$(dpkg-parsechangelog -S Version)
if [ "${package_version%-*}" != "$version" ]; then
  echo "debian/changelog is at $package_version, but CMakeLists.txt says version $version;" \
    "add a changelog entry for $version." >&2
  exit 1
fi

# A copy of the sources, so that the build leaves the checkout as it was.
work=build/package
source_copy="$work/rezi-duveruv-$version"
rm -rf "$work"
mkdir -p "$source_copy"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' file; do [ -e "$file" ] && printf '%s\0' "$file"; done |
    tar --null -T - -cf - | tar -C "$source_copy" -xf -
else
  tar --exclude=./build --exclude=./.git --exclude='./*.deb' -cf - . | tar -C "$source_copy" -xf -
fi

jobs=${REZI_JOBS:-$(nproc)}
(cd "$source_copy" &&
  DEB_BUILD_OPTIONS="nocheck noddebs parallel=$jobs" dpkg-buildpackage -b -us -uc)

deb="rezi-duveruv_${package_version}_$(dpkg-architecture -qDEB_HOST_ARCH).deb"
rm -f rezi-duveruv_*.deb
cp "$work/$deb" .
echo "Built $deb"
