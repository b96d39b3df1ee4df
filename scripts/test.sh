#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Sets up, builds and runs every test: the formatting check, the whole suite,
# the whole suite again under AddressSanitizer and UndefinedBehaviorSanitizer,
# each fuzz target for a bounded time, and the Debian package: built, checked
# and its unpacked program run as an unprivileged user.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh

jobs=$(nproc)
fuzz_seconds=${REZI_FUZZ_SECONDS:-60}

echo "== formatting"
./scripts/check-format.sh

echo "== build and test"
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build/test -j "$jobs"
ctest --test-dir build/test --output-on-failure -j "$jobs"

echo "== build and test with AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DREZI_SANITIZE=ON
cmake --build build/asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp \
  ctest --test-dir build/asan --output-on-failure -j "$jobs"

echo "== fuzz targets, ${fuzz_seconds} s each"
CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DREZI_BUILD_GUI=OFF -DREZI_BUILD_TESTS=OFF -DREZI_BUILD_FUZZ=ON -DREZI_JOBS_IN_PROCESS=ON
cmake --build build/fuzz -j "$jobs"
./tests/fuzz/run.sh build/fuzz "$fuzz_seconds"

echo "== the Debian package"
./scripts/package.sh
python3 tests/package/package_test.py --deb rezi-duveruv_*.deb --pages tests/data/pages \
  --out build/package/test-output
echo "== all tests passed"
