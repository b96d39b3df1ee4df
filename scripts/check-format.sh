#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Fails when a C++ file of the project differs from what clang-format makes of it.
# The tree is kept so that clang-format 14 (Debian 12), 19 (Debian 13) and 21
# (Debian testing) agree on it. They lay out two constructs differently, which
# the code avoids: a braced initialiser after an elaborated type (write
# `struct stat info = {};`) and a pointer-to-member declarator (name its type
# with `using`).
set -euo pipefail
cd "$(dirname "$0")/.."
if ! git ls-files -z -- '*.cpp' '*.h' | xargs -0 -r clang-format --dry-run -Werror; then
  echo "The files above differ from what $(clang-format --version) makes of them." >&2
  exit 1
fi
