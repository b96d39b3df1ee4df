# SPDX-License-Identifier: MIT
# Sourced by the scripts that install Debian packages: apt-get runs as root,
# or through sudo, and fetches the package lists at most once.
sudo=()
if [ "$(id -u)" -ne 0 ]; then sudo=(sudo); fi
updated=false

apt_update_once() {
  if ! $updated; then
    "${sudo[@]}" apt-get update -q
    updated=true
  fi
}

# Installs those of the given packages that are not installed yet.
install_missing() {
  local missing=() package
  for package in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q '^install ok installed$'; then
      missing+=("$package")
    fi
  done
  if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    apt_update_once
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
  fi
}
